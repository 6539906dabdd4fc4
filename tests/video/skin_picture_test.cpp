// Skin pictures decoded with libpng: every PNG colour format gives the same
// RGB565 pixels, a picture cut short is refused, and alpha blends or copies.
#include "video/skin_picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A picture made by ImageMagick: "convert ARGS", then the output file after
// its format prefix ("png24:" and the like); false when it could not be made.
bool convert(const std::string& args, const fs::path& out) {
    const size_t space = args.rfind(' ');
    const std::string cmd = "convert " + args.substr(0, space) + " '" + args.substr(space + 1) +
                            out.string() + "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
}

TEST(SkinPicture, EveryColourFormatDecodesToTheSameColour) {
    TempDir dir;
    struct Case {
        const char* args;
        const char* file;
        uint16_t colour;
        bool alpha;
    } cases[] = {
        {"-size 7x5 xc:'#FF8000' png24:", "rgb.png", 0xFC00, false},
        {"-size 7x5 xc:'#FF8000' -depth 16 png48:", "rgb16.png", 0xFC00, false},
        {"-size 7x5 xc:'#FF8000' png8:", "palette.png", 0xFC00, false},
        {"-size 7x5 xc:'#808080' -colorspace Gray png:", "grey.png", 0x8410, false},
        {"-size 7x5 xc:'rgba(0,0,255,0.5)' png32:", "rgba.png", 0x001F, true},
        {"-size 7x5 xc:'#00FF00' -interlace PNG png24:", "interlaced.png", 0x07E0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path p = dir.path / c.file;
        ASSERT_TRUE(convert(c.args, p));
        const Picture pic = skin_picture_load(p.string());
        ASSERT_EQ(pic.width, 7);
        ASSERT_EQ(pic.height, 5);
        ASSERT_EQ(pic.pixels.size(), 35u);
        EXPECT_EQ(pic.pixels[0], c.colour);
        EXPECT_EQ(pic.pixels[34], c.colour);
        EXPECT_EQ(!pic.alpha.empty(), c.alpha);
        if (c.alpha) {
            EXPECT_NEAR(pic.alpha[0], 128, 1);
        }
    }
}

TEST(SkinPicture, APictureCutShortIsRefused) {
    TempDir dir;
    const fs::path whole = dir.path / "whole.png";
    ASSERT_TRUE(convert("-size 64x64 plasma:fractal png24:", whole));
    std::vector<uint8_t> bytes = read_file(whole);
    ASSERT_GT(bytes.size(), 200u);
    bytes.resize(bytes.size() / 2);  // the header is whole, the image data is not
    const fs::path cut = dir.path / "cut.png";
    write_file(cut, bytes);
    testing::internal::CaptureStdout();
    const Picture pic = skin_picture_load(cut.string());
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(pic.width, 0);
    EXPECT_TRUE(pic.pixels.empty());
    EXPECT_NE(said.find("damaged: not shown"), std::string::npos) << said;
}

TEST(SkinPicture, DrawingBlendsOrCopiesAndClips) {
    Picture pic;
    pic.width = 2;
    pic.height = 1;
    pic.pixels = {0xFFFF, 0xF800};
    pic.alpha = {128, 0};
    std::vector<uint16_t> px(4 * 3, 0x0000);
    PixelSurface s{px.data(), 4, 3, 4};
    picture_draw(pic, s, 0, 0, true);
    EXPECT_EQ(px[0], 0x8410) << "half white over black";
    EXPECT_EQ(px[1], 0x0000) << "a clear pixel leaves what is there";
    picture_draw(pic, s, 3, 2, false);  // copied, and cut at the surface's edge
    EXPECT_EQ(px[2 * 4 + 3], 0xFFFF);
    picture_draw(pic, s, -1, -1, false);  // wholly above: nothing
    picture_draw(pic, s, 4, 0, false);    // wholly right: nothing
    EXPECT_EQ(px[3], 0x0000);
}

}  // namespace
