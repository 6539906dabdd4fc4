// The file browser on a desktop, as a user drives it: the program in a
// virtual X display, keys pressed with xdotool, the screen read back.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "frontend/text.h"
#include "support/process.h"
#include "support/screen_image.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;

// What the display shows, read with ImageMagick; empty when it cannot be read.
Image565 shown(const Xvfb& x, const fs::path& file) {
    Image565 picture;
    const std::string cmd = "DISPLAY=" + x.display + " import -window root '" + file.string() + "'";
    if (std::system(cmd.c_str()) != 0 || !read_png565(file.string(), picture)) return {};
    return picture;
}

// The pixels in [x0, x1) x [y0, y1) that differ between two pictures.
int differing(const Image565& a, const Image565& b, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += a.at(x, y) != b.at(x, y);
    return n;
}

// Lets the program take a key before the next one (the browser polls
// continuously; a game reads the keys once a frame).
void settle() {
    usleep(400 * 1000);
}

bool wait_for_file(const fs::path& path, int ms) {
    for (int waited = 0; waited < ms && !fs::exists(path); waited += 50) usleep(50 * 1000);
    return fs::exists(path);
}

// No kelvo.bin: the program runs its built-in BIOS, on which the demo runs.
struct DesktopHome {
    TempDir home;
    ProcessOptions options(const Xvfb& x) const {
        ProcessOptions o;
        o.cwd = home.path.string();
        o.env = {"DISPLAY=" + x.display, "SDL_VIDEODRIVER", "SDL_AUDIODRIVER=dummy"};
        o.trigger_on = "Filer: Get Dir";
        return o;
    }
};

bool desktop_tools() {
    return tool_available("xdotool") && tool_available("import");
}

// Return opens the folder the cursor is on, then starts the game in it with
// sound (run mode 1): the tune reaches the sound device.
TEST(BrowserDesktop, ReturnOpensTheFolderThenStartsTheGameWithSound) {
    if (!desktop_tools()) GTEST_SKIP() << "xdotool or ImageMagick is not installed";
    const fs::path disc = fs::path(KELVO_BINARY_DIR) / "demo/roms/demo";
    if (!fs::exists(disc / "IPL.TXT")) GTEST_SKIP() << "the demo disc is not built";
    Xvfb x;
    if (x.display.empty()) GTEST_SKIP() << "Xvfb could not be started";
    DesktopHome h;
    fs::create_directories(h.home.path / "roms");
    fs::copy(disc, h.home.path / "roms/demo", fs::copy_options::recursive);
    const fs::path sound = h.home.path / "sound.raw";
    ProcessOptions options = h.options(x);
    options.env = {"DISPLAY=" + x.display, "SDL_VIDEODRIVER", "SDL_AUDIODRIVER=disk",
                   "SDL_DISKAUDIOFILE=" + sound.string()};
    bool started = false;
    options.trigger = [&](pid_t pid) {
        settle();
        x.press_key("Kelvo/2X", "Return");  // opens demo/
        settle();
        x.press_key("Kelvo/2X", "Return");  // starts its IPL.TXT
        // The setting is written as the game starts.
        started = wait_for_file(h.home.path / "save/kelvogp2x.cfg", 10000);
        // A few seconds of sound reach the device (it writes as it plays;
        // on a loaded machine the game may take a while to get going).
        for (int waited = 0; waited < 20000; waited += 100) {
            std::error_code error;
            if (fs::file_size(sound, error) >= 300000 && !error) break;
            usleep(100 * 1000);
        }
        x.press_key("Kelvo/2X", "Escape");  // in a game, Escape quits at once
        for (int i = 0; i < 100 && process_running(pid); ++i) usleep(50 * 1000);
        if (process_running(pid)) kill(pid, SIGKILL);
    };
    auto r = run_process({KELVO_PROGRAM}, options);
    ASSERT_FALSE(r.timed_out) << r.output;
    EXPECT_TRUE(started) << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string roms = fs::canonical(h.home.path).string() + "/roms/";
    EXPECT_NE(r.output.find("Filer: Get Dir " + roms + "demo/(1).\n"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("NeoGeo Game Title: KELVO/2X DEMO\n"), std::string::npos) << r.output;
    // Heard: the device got samples that are not all silence.
    const auto samples = read_file(sound);
    size_t loud = 0;
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        const int v = static_cast<int16_t>(samples[i] | samples[i + 1] << 8);
        loud += v > 500 || v < -500;
    }
    EXPECT_GT(loud, 1000u) << samples.size() << " bytes of sound";
}

// Escape in the browser asks first (the question shows at the bottom); the
// second Escape ends the program as leaving does.
TEST(BrowserDesktop, EscapeAsksBeforeItQuits) {
    if (!desktop_tools()) GTEST_SKIP() << "xdotool or ImageMagick is not installed";
    Xvfb x;
    if (x.display.empty()) GTEST_SKIP() << "Xvfb could not be started";
    DesktopHome h;
    write_text(h.home.path / "roms/game.iso", "");
    ProcessOptions options = h.options(x);
    bool ran_on = false;
    Image565 before, asked;
    options.trigger = [&](pid_t pid) {
        settle();
        before = shown(x, h.home.path / "before.png");
        x.press_key("Kelvo/2X", "Escape");
        settle();
        ran_on = process_running(pid);
        asked = shown(x, h.home.path / "asked.png");
        x.press_key("Kelvo/2X", "Escape");
    };
    auto r = run_process({KELVO_PROGRAM, "--scale", "1"}, options);
    ASSERT_FALSE(r.timed_out) << r.output;
    EXPECT_TRUE(ran_on) << "one Escape does not quit\n" << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("NEOGEO: System Shutdown.\n"), std::string::npos) << r.output;
    ASSERT_GE(before.width, 320);
    ASSERT_EQ(asked.width, before.width);
    EXPECT_GT(differing(before, asked, 0, 222, 320, 240), 50) << "the question is on screen";
    EXPECT_EQ(differing(before, asked, 0, 0, 320, 60), 0);
}

// F11 and Alt+Return switch the browser's window to fullscreen and back; neither
// leaves (Alt+Return once ended the program: it was Start).
TEST(BrowserDesktop, F11AndAltReturnToggleFullscreen) {
    if (!desktop_tools()) GTEST_SKIP() << "xdotool or ImageMagick is not installed";
    Xvfb x("1280x800x16");
    if (x.display.empty()) GTEST_SKIP() << "Xvfb could not be started";
    DesktopHome h;
    write_text(h.home.path / "roms/game.iso", "");
    ProcessOptions options = h.options(x);
    std::string sizes[5];
    bool ran_on = false;
    auto wait_size = [&](const std::string& want) {
        std::string now;
        for (int i = 0; i < 100 && now != want; ++i) now = x.window_size("Kelvo/2X");
        return now;
    };
    options.trigger = [&](pid_t pid) {
        settle();
        sizes[0] = x.window_size("Kelvo/2X");
        x.press_key("Kelvo/2X", "F11");
        sizes[1] = wait_size("1280x800");
        x.press_key("Kelvo/2X", "F11");
        sizes[2] = wait_size("640x480");
        x.press_key("Kelvo/2X", "alt+Return");
        sizes[3] = wait_size("1280x800");
        x.press_key("Kelvo/2X", "alt+Return");
        sizes[4] = wait_size("640x480");
        settle();
        ran_on = process_running(pid);
        x.press_key("Kelvo/2X", "Escape");
        x.press_key("Kelvo/2X", "Escape");
    };
    auto r = run_process({KELVO_PROGRAM, "--scale", "2"}, options);
    ASSERT_FALSE(r.timed_out) << r.output;
    EXPECT_EQ(sizes[0], "640x480") << r.output;
    EXPECT_EQ(sizes[1], "1280x800") << r.output;
    EXPECT_EQ(sizes[2], "640x480") << r.output;
    EXPECT_EQ(sizes[3], "1280x800") << r.output;
    EXPECT_EQ(sizes[4], "640x480") << r.output;
    EXPECT_TRUE(ran_on) << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// The text's pixels of `colour` drawn at (x, y), compared with the display's
// in the line's band [x, 300): the number that differ.
int text_differs(const Image565& shot, int x, int y, const std::string& text, uint16_t colour) {
    std::vector<uint16_t> pixels(320 * 240, 0x0001);
    PixelSurface want{pixels.data(), 320, 240, 320};
    draw_text(want, x, y, text, colour);
    int n = 0;
    for (int py = y; py < y + 12; ++py)
        for (int px = x; px < 300; ++px)
            n += (pixels[py * 320 + px] == colour) != (shot.at(px, py) == colour);
    return n;
}

// What the browser shows of a folder: its path, a UTF-8 name in letters on
// the highlight bar, a long name cut with an ellipsis; Left at roms/ stays;
// a skin picked with Select is written to the setting at once.
TEST(BrowserDesktop, NamesPathLeftAndTheChosenSkin) {
    if (!desktop_tools()) GTEST_SKIP() << "xdotool or ImageMagick is not installed";
    Xvfb x;
    if (x.display.empty()) GTEST_SKIP() << "Xvfb could not be started";
    DesktopHome h;
    const std::string name =
        "\xC3\x9Cn\xC3\xAF"
        "c\xC3\xB6"
        "d\xC3\xA9";  // "Ünïcödé"
    fs::create_directories(h.home.path / "roms" / name);
    const std::string long_name = std::string(50, 'x') + ".iso";
    write_text(h.home.path / "roms" / long_name, "");
    fs::create_directories(h.home.path / "skin1");
    const fs::path setting = h.home.path / "save/kelvogp2x.cfg";
    ProcessOptions options = h.options(x);
    Image565 first, after_left;
    std::string remembered;
    options.trigger = [&](pid_t) {
        settle();
        first = shown(x, h.home.path / "first.png");
        x.press_key("Kelvo/2X", "Left");
        settle();
        after_left = shown(x, h.home.path / "left.png");
        x.press_key("Kelvo/2X", "BackSpace");  // Select: the next skin
        if (wait_for_file(setting, 3000)) {
            const auto bytes = read_file(setting);
            remembered.assign(bytes.begin(), bytes.end());
        }
        x.press_key("Kelvo/2X", "Escape");
        x.press_key("Kelvo/2X", "Escape");
    };
    auto r = run_process({KELVO_PROGRAM, "--scale", "1"}, options);
    ASSERT_FALSE(r.timed_out) << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
    ASSERT_GE(first.width, 320);
    EXPECT_EQ(text_differs(first, 10, 46, "roms/", 0xFFFF), 0);
    EXPECT_EQ(text_differs(first, 50, 78, name + "/", 0x0000), 0) << "black on the bar";
    EXPECT_NE(first.at(200, 80), 0x0000) << "the bar";
    EXPECT_EQ(text_differs(first, 50, 108, std::string(40, 'x') + "\xE2\x80\xA6", 0xFFFF), 0);
    ASSERT_EQ(after_left.width, first.width);
    EXPECT_EQ(differing(first, after_left, 0, 0, 320, 240), 0) << "Left at roms/ stays";
    // A held Select runs on through the skins (0 and 1 here), so which one a
    // tap ends on depends on how long the key stays down; the exact choice is
    // checked in process.
    EXPECT_TRUE(remembered == "1\n" || remembered == "0\n")
        << "the skin is remembered while the browser runs: " << remembered;
}

}  // namespace
