// The program's own messages and notes over the picture: how long they stay,
// what shows them, and how they are drawn at the window's scale.
#include "frontend/notes.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/screen_image.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;

class Notes : public ::testing::Test {
protected:
    void SetUp() override { notes_clear(); }
    void TearDown() override { notes_clear(); }
};

TEST_F(Notes, AMessageStaysAboutTwoSeconds) {
    notes_frame(false, false, 50);
    message_show("Saved to slot 1");
    for (int f = 1; f < MESSAGE_FRAMES; ++f) {
        EXPECT_FALSE(notes_frame(false, false, 50)) << f;
        ASSERT_EQ(message_text(), "Saved to slot 1") << f;
    }
    EXPECT_TRUE(notes_frame(false, false, 50)) << "its end changes the overlay";
    EXPECT_EQ(message_text(), "");
}

TEST_F(Notes, VolumePauseAndFastForwardAreShown) {
    notes_frame(false, false, 50);  // the level at the start is not a change
    EXPECT_EQ(message_text(), "");
    struct Step {
        bool paused, fast;
        int volume;
        const char* message;
        const char* note;
    } steps[] = {
        {false, false, 55, "Volume 61%", ""},
        {false, false, 90, "Volume 100%", ""},
        {false, false, 0, "Volume 0%", ""},
        {true, false, 0, "Volume 0%", "Paused"},
        {false, true, 0, "Volume 0%", "Fast forward"},
        {false, false, 0, "Volume 0%", ""},
    };
    for (const Step& s : steps) {
        EXPECT_TRUE(notes_frame(s.paused, s.fast, s.volume));
        EXPECT_EQ(message_text(), s.message);
        EXPECT_EQ(note_text(), s.note);
    }
}

// Drawn at scale k, each pixel of the font is a k x k block at k times the
// picture's place, over a shadow.
TEST_F(Notes, DrawnAtTheWindowsScale) {
    for (int k : {1, 4}) {
        std::vector<uint16_t> pixels(320 * 240 * k * k, 0x1234);
        PixelSurface s{pixels.data(), 320 * k, 240 * k, 320 * k};
        message_show("I");
        notes_draw(s, k);
        auto at = [&](int x, int y) { return pixels[y * s.pitch + x]; };
        // "I" has a bar on its row 3, columns 1-3, below it a stem in column 2.
        for (int dy = 0; dy < k; ++dy)
            for (int dx = 0; dx < 3 * k; ++dx)
                EXPECT_EQ(at((MESSAGE_X + 1) * k + dx, (MESSAGE_Y + 3) * k + dy), NOTE_COLOUR) << k;
        EXPECT_EQ(at((MESSAGE_X + 4) * k, (MESSAGE_Y + 4) * k), 0x0000) << "shadow, " << k;
        EXPECT_EQ(at(0, 0), 0x1234);
    }
}

// What the desktop shows: the picture of a game at scale 4 (1280x960), the
// message and notes read back from the display.
bool yellow(uint16_t p) {
    return p == NOTE_COLOUR;
}

// How far the display's band [y0, y1) shows exactly `text` drawn as a note at
// (x, y): the expected yellow pixels missing and the yellow pixels too many.
struct Match {
    int missing = 0, extra = 0, expected = 0;
};
Match match_note(const Image565& shot, int scale, int x, int y, const std::string& text) {
    std::vector<uint16_t> pixels(320 * 240 * scale * scale, 0x0001);
    PixelSurface want{pixels.data(), 320 * scale, 240 * scale, 320 * scale};
    draw_note_text(want, scale, x, y, text);
    Match m;
    for (int py = (y - 2) * scale; py < (y + 14) * scale; ++py)
        for (int px = 0; px < 320 * scale && px < shot.width; ++px) {
            const bool w = yellow(pixels[py * want.pitch + px]), got = yellow(shot.at(px, py));
            m.expected += w;
            m.missing += w && !got;
            m.extra += got && !w;
        }
    return m;
}

TEST(NotesDesktop, MessagesAndNotesAtScaleFour) {
    if (!tool_available("xdotool") || !tool_available("import"))
        GTEST_SKIP() << "xdotool or ImageMagick is not installed";
    const fs::path disc = fs::path(KELVO_BINARY_DIR) / "demo/roms/demo";
    if (!fs::exists(disc / "IPL.TXT")) GTEST_SKIP() << "the demo disc is not built";
    Xvfb x("1280x1024x16");
    if (x.display.empty()) GTEST_SKIP() << "Xvfb could not be started";
    TempDir home;
    int shots = 0;
    auto shown = [&] {
        Image565 picture;
        const std::string file =
            (home.path / ("shown" + std::to_string(shots++) + ".png")).string();
        const std::string cmd = "DISPLAY=" + x.display + " import -window root '" + file + "'";
        if (std::system(cmd.c_str()) == 0) read_png565(file, picture);
        return picture;
    };
    auto key = [&](const std::string& k) {
        x.press_key("Kelvo/2X", k);
        usleep(400 * 1000);
    };
    struct Seen {
        std::string what;
        Match m;
    };
    std::vector<Seen> seen;
    auto look = [&](const std::string& what, int y, const std::string& text) {
        const Image565 s = shown();
        if (s.width < 1280 || s.height < 960) {
            seen.push_back({what + " (no picture)", {1, 0, 0}});
            return;
        }
        seen.push_back({what, match_note(s, 4, y == MESSAGE_Y ? MESSAGE_X : NOTE_X, y, text)});
    };
    ProcessOptions options;
    options.cwd = home.path.string();
    options.env = {"DISPLAY=" + x.display, "SDL_VIDEODRIVER", "SDL_AUDIODRIVER=dummy"};
    options.trigger_on = "NeoGeo Game Index";
    options.trigger = [&](pid_t pid) {
        usleep(500 * 1000);
        key("F3");
        key("F4");
        look("empty slot", MESSAGE_Y, "Slot 1 is empty");
        usleep(1000 * 1000);
        look("after 1.4 s", MESSAGE_Y, "Slot 1 is empty");
        key("plus");
        look("volume", MESSAGE_Y, "Volume 61%");
        key("F12");
        look("screenshot", MESSAGE_Y, "Screenshot saved");
        key("p");
        look("paused", NOTE_Y, "Paused");
        key("p");
        std::string down = "DISPLAY=" + x.display +
                           " xdotool search --name Kelvo/2X windowfocus --sync keydown Tab";
        if (std::system(down.c_str()) != 0) {
        }
        usleep(400 * 1000);
        look("fast forward", NOTE_Y, "Fast forward");
        std::string up = "DISPLAY=" + x.display + " xdotool keyup Tab";
        if (std::system(up.c_str()) != 0) {
        }
        // The last message came about 1.7 s ago: 2.5 s more is past its two seconds.
        usleep(2500 * 1000);
        look("gone", MESSAGE_Y, "");
        kill(pid, SIGTERM);
    };
    auto r =
        run_process({KELVO_PROGRAM, "--scale", "4", "--mode", "3", disc.string() + "/"}, options);
    ASSERT_FALSE(r.timed_out) << r.output;
    ASSERT_EQ(seen.size(), 7u) << r.output;
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.what);
        if (s.what != "gone") {
            EXPECT_GT(s.m.expected, 1000);  // 24x48 letters
        }
        EXPECT_LE(s.m.missing, s.m.expected / 50);
        EXPECT_LE(s.m.extra, s.m.expected / 50 + 10);
    }
    EXPECT_NE(r.output.find("Screenshot: "), std::string::npos) << r.output;
}

}  // namespace
