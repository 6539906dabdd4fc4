// Loading pictures from the skin folder and the title picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "machine/startup.h"
#include "support/screen_image.h"
#include "video_fixture.h"

namespace {

namespace fs = std::filesystem;

// Its colour parts differ from those of the pure red, green and blue the pictures use, so an
// untouched pixel cannot pass for a drawn one.
constexpr uint16_t MARKER = 0x1234;  // what the screen holds before a picture

class Loading : public VideoTest {
protected:
    std::string saved_home;
    int saved_skin = 0;
    fs::path home;

    void SetUp() override {
        VideoTest::SetUp();
        saved_home = home_dir;
        saved_skin = skin_index;
        // One folder per test: CTest runs the tests in parallel.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        home = fs::path(KELVO_BINARY_DIR) / "video_loading" /
               (std::string(info->test_suite_name()) + "." + info->name());
        // The folder outlives the test run. MissingPictureIsNotRetriedForTheSameSkin writes
        // skin5/loading.png itself, so a leftover from an earlier run would make its first lookup
        // succeed.
        fs::remove_all(home);
        fs::create_directories(home);
        // The trailing slash is needed: the picture path is home_dir directly followed by
        // "skin5/loading.png", with no separator added.
        home_dir = home.string() + "/";
        loading_shutdown();
        surface_fill(video_screen, MARKER);
    }
    void TearDown() override {
        loading_shutdown();
        home_dir = saved_home;
        skin_index = saved_skin;
        VideoTest::TearDown();
    }
    // A green picture with a red square at its top-left corner, made by ImageMagick.
    void make_picture(int skin, int w, int h) {
        const fs::path dir = home / ("skin" + std::to_string(skin));
        fs::create_directories(dir);
        // The opposite corner gets a blue square, from 190,90 to 199,99 in a 200x100 picture.
        // Antialiasing is off so that the squares keep pure colours up to their edges, which the
        // tests compare exactly.
        const std::string cmd = "convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                                " xc:'#00FF00' +antialias -fill '#FF0000' -draw 'rectangle 0,0 9,9'"
                                " -fill '#0000FF' -draw 'rectangle " +
                                std::to_string(w - 10) + "," + std::to_string(h - 10) + " " +
                                std::to_string(w - 1) + "," + std::to_string(h - 1) + "' png24:'" +
                                (dir / "loading.png").string() + "'";
        // A fatal assertion here returns from this helper only; the calling test carries on
        // without its picture.
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
};

constexpr uint16_t RED = 0xF800, GREEN = 0x07E0, BLUE = 0x001F;

TEST_F(Loading, PicturePlacementAndClipping) {
    // x and y are where the picture's top-left corner must land. A smaller picture is centred:
    // (320 - 200) / 2 = 60 and (240 - 100) / 2 = 70. An axis that is too long starts at 0 and
    // loses its far end, not both ends.
    struct Case {
        int w, h, x, y;
    } cases[] = {{320, 240, 0, 0}, {200, 100, 60, 70}, {400, 100, 0, 70}, {100, 300, 110, 0}};
    int skin = 0;
    for (const auto& c : cases) {
        make_picture(skin, c.w, c.h);
        // Each case moves on to a new skin number, since a change of skin is what makes
        // show_loading_screen look for a file again.
        skin_index = skin++;
        surface_fill(video_screen, MARKER);
        show_loading_screen();
        ASSERT_NE(loading_picture.width, 0);
        EXPECT_EQ(screen_pixel(c.x, c.y), RED) << c.w << "x" << c.h;
        const int right = std::min(c.x + c.w, 320) - 1, bottom = std::min(c.y + c.h, 240) - 1;
        // Blue appears only when the whole picture fits. Of the 400 wide one the last column shown
        // is 319, while its blue square starts at 390, so green is expected there.
        EXPECT_EQ(screen_pixel(right, bottom), c.x + c.w <= 320 && c.y + c.h <= 240 ? BLUE : GREEN)
            << c.w << "x" << c.h;
        if (c.x > 0) {
            EXPECT_EQ(screen_pixel(c.x - 1, c.y), MARKER) << "outside stays";
        }
        if (c.y > 0) {
            EXPECT_EQ(screen_pixel(c.x, c.y - 1), MARKER) << "outside stays";
        }
    }
}

TEST_F(Loading, Golden200x100PictureIsCentred) {
    make_picture(3, 200, 100);
    skin_index = 3;
    surface_fill(video_screen, 0);
    show_loading_screen();
    EXPECT_EQ(check_golden(video_screen, "loading_200x100"), "");
}

TEST_F(Loading, MissingPictureIsNotRetriedForTheSameSkin) {
    skin_index = 5;
    show_loading_screen();
    EXPECT_EQ(loading_picture.width, 0);
    EXPECT_EQ(loading_picture_path, home_dir + "skin5/loading.png");
    EXPECT_EQ(screen_pixel(0, 0), MARKER);
    make_picture(5, 320, 240);
    show_loading_screen();
    EXPECT_EQ(screen_pixel(0, 0), MARKER) << "same skin: the file is not tried again";
    // Skin 6 has no picture either. Asking for it replaces the remembered path, so the return to
    // skin 5 counts as a change and finds the file made above.
    skin_index = 6;
    show_loading_screen();
    skin_index = 5;
    show_loading_screen();
    EXPECT_EQ(screen_pixel(0, 0), RED) << "after a skin change it is";
}

TEST_F(Loading, PictureWithAlphaIsCopiedNotBlended) {
    const fs::path dir = home / "skin8";
    fs::create_directories(dir);
    // png32 keeps the alpha channel in the file. Blending at a quarter opacity would leave red at
    // about 9 of 31 over MARKER, so full RED proves a plain copy.
    const std::string cmd = "convert -size 320x240 xc:'rgba(255,0,0,0.25)' png32:'" +
                            (dir / "loading.png").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    skin_index = 8;
    show_loading_screen();
    EXPECT_EQ(screen_pixel(100, 100), RED);
}

TEST_F(Loading, DamagedPictureLeavesTheScreenAlone) {
    const fs::path dir = home / "skin7";
    fs::create_directories(dir);
    FILE* f = std::fopen((dir / "loading.png").c_str(), "wb");
    // The eight signature bytes are correct, so a check of the signature alone would accept this
    // file; the failure has to be caught while decoding what follows.
    std::fputs("\x89PNG\r\n\x1a\nthis is not a picture", f);
    std::fclose(f);
    skin_index = 7;
    show_loading_screen();
    EXPECT_EQ(loading_picture.width, 0);
    EXPECT_EQ(screen_pixel(100, 100), MARKER);
}

class TitlePicture : public Loading {
protected:
    void SetUp() override {
        Loading::SetUp();
        // 45 tiles, each a diagonal stripe pattern, each with its own palette.
        for (int t = 0; t < 45; ++t) {
            encode_sprite_tile(mem.spr_ram + 128 * t, [t](int x, int y) {
                return (x + y + t) % 4 == 0 ? 0 : 1 + (x + t) % 15;
            });
            // Entry 0 of a palette is left out because colour 0 is transparent. For t = 10 and i =
            // 12 the value is 0x0ECC: 30 % 16 = 14, then 12, then 15 - 3 = 12.
            for (int i = 1; i < 16; ++i)
                set_colour(16 * t + i, uint16_t(((t * 3) % 16) << 8 | (i << 4) | (15 - t / 3)));
        }
        convert_sprite_tiles(mem.spr_ram, 0, 45 * 128);
        set_background(0x0444);
        clear_render_buffer();  // as the last presented frame left it
    }
};

TEST_F(TitlePicture, GoldenTitleOverBackground) {
    make_picture(0, 320, 240);  // present, but the title wins
    skin_index = 0;
    build_title_picture();
    ASSERT_NE(title_picture.width, 0);
    EXPECT_EQ(title_picture.width, 144);
    EXPECT_EQ(title_picture.height, 80);
    EXPECT_EQ(check_golden(video_screen, "title_picture"), "");
    EXPECT_EQ(screen_pixel(0, 0), colour_table[0x0444]) << "screen filled with the background";
    // The title covers X 160 to 303 and Y 144 to 223, so this pixel and the next lie just outside
    // its left and right edges.
    EXPECT_EQ(screen_pixel(159, 144), colour_table[0x0444]);
    EXPECT_EQ(screen_pixel(304, 223), colour_table[0x0444]);
    // Tile 10 (row 1, column 1) with palette 10: its pixel (1, 0) has colour 1 + 11 % 15.
    EXPECT_EQ(screen_pixel(160 + 16 + 1, 144 + 16), colour_of(10, 12));
    // (2 + 0 + 10) % 4 is 0, which gives this pixel colour 0.
    EXPECT_EQ(screen_pixel(160 + 16 + 2, 144 + 16), colour_table[0x0444]) << "transparent";
    // Later loading screens keep showing the title.
    surface_fill(video_screen, MARKER);
    // This time only the title's own rectangle is drawn: the surroundings keep MARKER instead of
    // being filled with the background.
    show_loading_screen();
    EXPECT_EQ(screen_pixel(160 + 17, 144 + 16), colour_of(10, 12));
    EXPECT_EQ(screen_pixel(0, 0), MARKER);
}

}  // namespace
