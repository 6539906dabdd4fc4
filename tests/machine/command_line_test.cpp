// The desktop program's command line, run as a user would run it.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "machine/startup.h"
#include "support/process.h"
#include "support/screen_image.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace {

ProcessResult run(const std::vector<std::string>& args, std::vector<std::string> env = {},
                  const std::string& cwd = "") {
    ProcessOptions options;
    options.env = std::move(env);
    options.cwd = cwd;
    std::vector<std::string> argv{KELVO_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv, options);
}

TEST(CommandLine, HelpVersionAndBadOptionsEndAtOnce) {
    struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"--help"}, 0, "usage: kelvo2x [--mode 1|2|3] [--scale N] [PATH]"},
        {{"--version"}, 0, "Kelvo/2X "},
        {{"--mode", "4"}, 2, "--mode takes 1, 2 or 3"},
        {{"--scale", "0"}, 2, "--scale takes a factor"},
        {{"--frobnicate"}, 2, "unknown option"},
        {{"/no/such/game.iso"}, 2, "cannot find the game '/no/such/game.iso'"},
    };
    for (const auto& c : cases) {
        auto r = run(c.args, {"SDL_VIDEODRIVER=dummy"});
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("NEOGEO"), std::string::npos) << "nothing started: " << r.output;
    }
    // The one version text: the project's version and the day of the build.
    const std::string version = run({"--version"}).output;
    EXPECT_EQ(version, std::string("Kelvo/2X ") + kelvo_version_text() + "\n");
    EXPECT_EQ(version.find(std::string("Kelvo/2X ") + KELVO_VERSION + " (built 20"), 0u) << version;
}

TEST(CommandLine, WithoutADisplayItSaysSoInsteadOfDrawingInTheTerminal) {
    TempDir home;
    auto r = run({}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, home.path.string());
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("no display"), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(home.path / "save")) << "nothing was started";
}

TEST(CommandLine, AGameNamedOnTheCommandLineStartsWithoutTheBrowser) {
    const std::filesystem::path disc = std::string(KELVO_BINARY_DIR) + "/demo/roms/demo";
    if (!std::filesystem::exists(disc / "IPL.TXT")) GTEST_SKIP() << "the demo disc is not built";
    TempDir home;
    ProcessOptions options;
    options.cwd = home.path.string();
    options.env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    // Once the game runs the test has seen what it came for.
    options.trigger_on = "NeoGeo Game Index";
    options.trigger = [](pid_t pid) { kill(pid, SIGKILL); };
    auto r = run_process({KELVO_PROGRAM, "--mode", "3", disc.string()}, options);
    EXPECT_FALSE(r.timed_out) << r.output;
    EXPECT_EQ(r.output.find("Filer:"), std::string::npos) << "no browser: " << r.output;
    EXPECT_NE(r.output.find("Archive: " + std::filesystem::canonical(disc).string() + "/\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("NeoGeo NGH Number"), std::string::npos) << r.output;
}

// From the command line a game that cannot start ends the program with the
// reason and status 1; a zip of the game's folder ("zip -r") and a folder
// named without its "/" start. The headless runner's --game does the same.
TEST(CommandLine, AGameThatCannotStartEndsWithTheReasonAndStatusOne) {
    const std::filesystem::path disc = std::string(KELVO_BINARY_DIR) + "/demo/roms/demo";
    if (!std::filesystem::exists(disc / "IPL.TXT")) GTEST_SKIP() << "the demo disc is not built";
    if (!tool_available("zip")) GTEST_SKIP() << "zip is not installed";
    TempDir home;
    const auto roms = home.path / "roms";
    std::filesystem::create_directories(roms / "nothing");
    std::filesystem::copy(disc, roms / "demo", std::filesystem::copy_options::recursive);
    write_text(roms / "broken.zip", "not an archive");
    ASSERT_EQ(std::system(("cd " + roms.string() + " && zip -q -r demo.zip demo").c_str()), 0);
    const std::string headless = std::string(KELVO_BINARY_DIR) + "/tools/headless/kelvo2x-headless";
    struct {
        std::vector<std::string> argv;
        int status;
        const char* says;
    } cases[] = {
        {{KELVO_PROGRAM, "--mode", "3", "roms/broken.zip"},
         1,
         "Cannot start broken.zip: not a readable zip archive or ISO image."},
        {{KELVO_PROGRAM, "--mode", "3", "roms/nothing"},
         1,
         "Cannot start nothing: it holds no IPL.TXT."},
        {{KELVO_PROGRAM, "--mode", "3", "roms/demo.zip"}, -1, "NeoGeo Game Title: KELVO/2X DEMO"},
        {{KELVO_PROGRAM, "--mode", "3", "roms/demo"}, -1, "NeoGeo Game Title: KELVO/2X DEMO"},
        {{headless, "--home", ".", "--game", "roms/demo", "--frames", "2"},
         0,
         "NeoGeo Game Title: KELVO/2X DEMO"},
        {{headless, "--home", ".", "--game", "roms/gone.zip", "--frames", "2"},
         1,
         "Cannot start gone.zip: it does not exist."},
        {{headless, "--home", ".", "--game", "roms/broken.zip", "--frames", "2"},
         1,
         "Cannot start broken.zip: not a readable zip archive or ISO image."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argv.back());
        ProcessOptions options;
        options.cwd = home.path.string();
        options.env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
        if (c.status < 0) {
            // The game runs: it has been seen to start.
            options.trigger_on = "NeoGeo Game Index";
            options.trigger = [](pid_t pid) { kill(pid, SIGKILL); };
        }
        auto r = run_process(c.argv, options);
        EXPECT_FALSE(r.timed_out) << r.output;
        if (c.status >= 0) {
            EXPECT_EQ(r.status, c.status) << r.output;
        }
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        // Never the folder around the game instead (only a damaged file is
        // said to be one before its folder is looked at).
        const bool damaged =
            std::find(c.argv.begin(), c.argv.end(), "roms/broken.zip") != c.argv.end();
        if (!damaged) {
            EXPECT_EQ(
                r.output.find("Archive: " + std::filesystem::canonical(roms).string() + "/\n"),
                std::string::npos)
                << r.output;
        }
    }
}

}  // namespace

namespace {

// Under a real X server, as a user sees it: the window's size by default and
// with --scale, and F11 to fullscreen and back.
TEST(DesktopWindow, ScalesByWholeFactorsAndTogglesFullscreen) {
    if (!tool_available("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    const std::filesystem::path disc = std::string(KELVO_BINARY_DIR) + "/demo/roms/demo";
    if (!std::filesystem::exists(disc / "IPL.TXT")) GTEST_SKIP() << "the demo disc is not built";
    Xvfb x("1280x800x16");
    if (x.display.empty()) GTEST_SKIP() << "Xvfb could not be started";
    TempDir home;
    struct Case {
        std::vector<std::string> args;
        const char* window;
        const char* says;
    } cases[] = {
        // 800 - 800 / 16 = 750 lines of room: three times 240.
        {{"--mode", "3", disc.string()}, "960x720", ""},
        {{"--scale", "2", "--mode", "3", disc.string()}, "640x480", ""},
        // A window that would not fit is the largest that does, and says so.
        {{"--scale", "5", "--mode", "3", disc.string()},
         "960x720",
         "kelvo2x: a window 5 times 320x240 (1600x1200) does not fit the 1280x800 screen; it is "
         "3 times (960x720)\n"},
    };
    for (const auto& c : cases) {
        ProcessOptions options;
        options.cwd = home.path.string();
        options.env = {"DISPLAY=" + x.display, "SDL_VIDEODRIVER", "SDL_AUDIODRIVER=dummy"};
        std::string before, full, back;
        options.trigger_on = "NeoGeo Game Index";
        options.trigger = [&](pid_t pid) {
            before = x.window_size("Kelvo/2X");
            x.press_key("Kelvo/2X", "F11");
            // The new mode is set at the end of the frame that reads the key.
            for (int i = 0; i < 100 && full != "1280x800"; ++i) full = x.window_size("Kelvo/2X");
            x.press_key("Kelvo/2X", "F11");
            for (int i = 0; i < 100 && back != c.window; ++i) back = x.window_size("Kelvo/2X");
            kill(pid, SIGKILL);
        };
        std::vector<std::string> argv{KELVO_PROGRAM};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto r = run_process(argv, options);
        EXPECT_FALSE(r.timed_out) << r.output;
        EXPECT_EQ(before, c.window) << r.output;
        EXPECT_EQ(full, "1280x800") << r.output;
        EXPECT_EQ(back, c.window) << r.output;
        if (*c.says) {
            EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        } else {
            EXPECT_EQ(r.output.find("does not fit"), std::string::npos) << r.output;
        }
    }
}

}  // namespace

namespace {

// The desktop's save-state keys, as a user presses them: F3 picks the next
// slot, F2 saves to it, F4 loads it, each told on screen for a second.
TEST(DesktopKeys, SlotSaveAndLoadFromTheKeyboardWithAMessageOnScreen) {
    if (!tool_available("xdotool") || !tool_available("import"))
        GTEST_SKIP() << "xdotool or ImageMagick is not installed";
    const std::filesystem::path disc = std::string(KELVO_BINARY_DIR) + "/demo/roms/demo";
    if (!std::filesystem::exists(disc / "IPL.TXT")) GTEST_SKIP() << "the demo disc is not built";
    Xvfb x("640x480x16");
    if (x.display.empty()) GTEST_SKIP() << "Xvfb could not be started";
    TempDir home;
    const std::filesystem::path state = home.path / "save" / "KELVO_2X_DEMO-ngh0000-1.state";
    const std::string shot = (home.path / "shown.png").string();
    ProcessOptions options;
    options.cwd = home.path.string();
    options.env = {"DISPLAY=" + x.display, "SDL_VIDEODRIVER", "SDL_AUDIODRIVER=dummy"};
    options.trigger_on = "NeoGeo Game Index";
    options.trigger = [&](pid_t) {
        x.press_key("Kelvo/2X", "F3");
        x.press_key("Kelvo/2X", "F2");
        for (int i = 0; i < 200 && !std::filesystem::exists(state); ++i)
            x.window_size("Kelvo/2X");  // a round trip to the server between looks
        const std::string cmd = "DISPLAY=" + x.display + " import -window root " + shot;
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        x.press_key("Kelvo/2X", "F4");
        x.press_key("Kelvo/2X", "Escape");  // quits; the runner waits for the end
    };
    auto r = run_process({KELVO_PROGRAM, "--scale", "1", "--mode", "3", disc.string()}, options);
    ASSERT_FALSE(r.timed_out) << r.output;
    EXPECT_NE(r.output.find("Save state: slot 1\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Save state: slot 1 saved to " +
                            std::filesystem::canonical(home.path).string() +
                            "/save/KELVO_2X_DEMO-ngh0000-1.state\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("Load state: slot 1 loaded"), std::string::npos) << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
    // The message is drawn in yellow at the bottom left of what is shown.
    Image565 pic;
    ASSERT_TRUE(read_png565(shot, pic)) << shot;
    int yellow = 0;
    for (int y = 200; y < 230; ++y)
        for (int x0 = 0; x0 < 80; ++x0) {
            const uint32_t c = pic.rgb(x0, y);
            if ((c >> 16) > 0xE0 && ((c >> 8) & 0xFF) > 0xE0 && (c & 0xFF) < 0x20) ++yellow;
        }
    EXPECT_GT(yellow, 20) << "the slot's message is on screen";
}

}  // namespace

namespace {

// As a user meets it: Return on a damaged archive in the browser shows why it
// cannot start until a key is pressed, and the browser comes back (Escape
// twice then quits it, with status 0).
TEST(DesktopBrowser, AGameThatCannotStartIsExplainedAndTheBrowserComesBack) {
    if (!tool_available("xdotool") || !tool_available("import"))
        GTEST_SKIP() << "xdotool or ImageMagick is not installed";
    Xvfb x("640x480x16");
    if (x.display.empty()) GTEST_SKIP() << "Xvfb could not be started";
    TempDir home;
    std::filesystem::create_directories(home.path / "roms");
    write_text(home.path / "roms" / "broken.zip", "not an archive");
    const std::string shot = (home.path / "shown.png").string();
    ProcessOptions options;
    options.cwd = home.path.string();
    options.env = {"DISPLAY=" + x.display, "SDL_VIDEODRIVER", "SDL_AUDIODRIVER=dummy"};
    options.trigger_on = "Filer: Get Dir";
    options.trigger = [&](pid_t) {
        usleep(300 * 1000);
        x.press_key("Kelvo/2X", "Return");
        usleep(700 * 1000);
        const std::string cmd = "DISPLAY=" + x.display + " import -window root " + shot;
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        x.press_key("Kelvo/2X", "Return");  // read: back to the browser
        usleep(700 * 1000);
        x.press_key("Kelvo/2X", "Escape");
        usleep(300 * 1000);
        x.press_key("Kelvo/2X", "Escape");
    };
    auto r = run_process({KELVO_PROGRAM, "--scale", "1"}, options);
    ASSERT_FALSE(r.timed_out) << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
    const size_t told =
        r.output.find("Cannot start broken.zip: not a readable zip archive or ISO image.\n");
    ASSERT_NE(told, std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Filer: Get Dir", told), std::string::npos) << "the browser is back";
    // The message screen: white lines of text on black, the name, the reason
    // and how to go on, from line 100 of the picture.
    Image565 pic;
    ASSERT_TRUE(read_png565(shot, pic)) << shot;
    ASSERT_GE(pic.width, 320);
    auto white_in_rows = [&](int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x0 = 0; x0 < 320; ++x0) n += pic.rgb(x0, y) == 0xFFFFFF;
        return n;
    };
    EXPECT_EQ(white_in_rows(0, 98), 0);
    EXPECT_GT(white_in_rows(100, 112), 60) << "Cannot start broken.zip:";
    EXPECT_GT(white_in_rows(112, 124), 60) << "the reason";
    EXPECT_GT(white_in_rows(136, 148), 60) << "Press a key to go back to the file browser.";
}

}  // namespace
