// The program as a process, in a temporary home folder without a display.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bios_pad.h"
#include "common/version.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace {

const std::vector<std::string> kHeadlessEnv{"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};

std::string headless_runner() {
    return std::string(KELVO_BINARY_DIR) + "/tools/headless/kelvo2x-headless";
}

// The program's own start-up path through the headless runner, leaving the
// file browser with Start as soon as it polls the buttons.
ProcessResult run_program(const TempDir& home, ProcessOptions options = {}) {
    const std::filesystem::path script =
        home.path.parent_path() / (home.path.filename().string() + "-leave.txt");
    write_text(script, "0 start\n");
    options.env = kHeadlessEnv;
    auto r = run_process(
        {headless_runner(), "--home", home.path.string(), "--buttons", script.string()}, options);
    std::filesystem::remove(script);
    return r;
}

void write_good_bios(const TempDir& home) {
    write_file(home.path / "kelvo.bin", pad_bios_image(std::vector<uint8_t>(256, 0x4E)));
}

TEST(Startup, ARefusedBiosIsReportedWithItsReasonAndTheProgramEndsWithStatusOne) {
    if (!tool_available("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    Xvfb x;
    if (x.display.empty()) GTEST_SKIP() << "Xvfb could not be started";
    TempDir home;
    write_file(home.path / "kelvo.bin", std::vector<uint8_t>(1000, 0x4E));
    ProcessOptions options;
    options.cwd = home.path.string();
    options.env = {"DISPLAY=" + x.display, "SDL_VIDEODRIVER", "SDL_AUDIODRIVER=dummy"};
    // The message screen waits until the user presses a key in its window.
    bool waited = false;
    options.trigger_on = "Press any key to quit.";
    options.trigger = [&](pid_t pid) {
        usleep(300 * 1000);
        waited = process_running(pid);
        x.press_key("Kelvo/2X", "Return");
    };
    auto r = run_process({KELVO_PROGRAM}, options);
    ASSERT_FALSE(r.timed_out) << r.output;
    EXPECT_TRUE(waited) << r.output;
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(std::string("Kelvo/2X ") + kelvo_version_text() +
                            "\n"
                            "NEOGEO: Allocating memory...\n"
                            "Fatal Error: Could not load KELVO.BIN\n"
                            "Looked for: kelvo.bin in\n"),
              std::string::npos)
        << r.output;
    // Where it looked (the folder, cut into screen lines), why it refused
    // the file and how to go on.
    std::string folder = std::filesystem::canonical(home.path).string() + "/";
    std::string lines;
    for (size_t at = 0; at < folder.size(); at += 50) lines += "  " + folder.substr(at, 50) + "\n";
    EXPECT_NE(r.output.find(lines + "Refused: it is 1000 bytes long, not 524288\n"
                                    "Replace it with the console's BIOS image,\n"
                                    "or remove it to use the built-in BIOS.\n"
                                    "Press any key to quit.\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("NEOGEO: System Shutdown.\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("System initialized"), std::string::npos);
    // The card was read (there was none), so an empty one is written; the
    // refused file is left as it was.
    EXPECT_EQ(read_file(home.path / "backup.bin").size(), 8192u);
    EXPECT_EQ(read_file(home.path / "kelvo.bin"), std::vector<uint8_t>(1000, 0x4E));
}

TEST(Startup, WithoutKelvoBinTheBuiltInBiosIsUsed) {
    TempDir home;
    auto r = run_program(home);
    ASSERT_FALSE(r.timed_out) << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("NEOGEO: Allocating memory...\nUsing the built-in BIOS\n"
                            "sound thread start...\nSystem initialized.\n"),
              std::string::npos)
        << r.output;
}

TEST(Startup, WithBiosInitialisesAndEndsThroughTheExitHandler) {
    TempDir home;
    write_good_bios(home);
    std::vector<uint8_t> card(8192);
    for (size_t i = 0; i < card.size(); ++i) card[i] = static_cast<uint8_t>(i * 13);
    write_file(home.path / "backup.bin", card);
    write_text(home.path / "save", "");  // placeholder removed below
    std::filesystem::remove(home.path / "save");
    auto r = run_program(home);
    ASSERT_FALSE(r.timed_out) << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("NEOGEO: Allocating memory...\nsound thread start...\n"
                            "System initialized.\n"),
              std::string::npos)
        << r.output;
    // The browser lists the home when there is no roms folder; leaving it ends
    // the program through the exit handler.
    EXPECT_NE(r.output.find("Filer: Get Dir " + std::filesystem::canonical(home.path).string() +
                            "/(1).\nsound thread terminated...\nNEOGEO: System Shutdown.\n"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(read_file(home.path / "backup.bin"), card);
    // The save folder is made; leaving before a game never writes the setting.
    EXPECT_TRUE(std::filesystem::is_directory(home.path / "save"));
    EXPECT_FALSE(std::filesystem::exists(home.path / "save" / "kelvogp2x.cfg"));
}

TEST(Startup, LeavingTheBrowserWithEscapeEndsTheProgram) {
    if (!tool_available("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    Xvfb x;
    if (x.display.empty()) GTEST_SKIP() << "Xvfb could not be started";
    TempDir home;
    write_good_bios(home);
    std::filesystem::create_directories(home.path / "roms" / "kof");
    write_text(home.path / "roms" / "game.iso", "");
    ProcessOptions options;
    options.cwd = home.path.string();
    options.env = {"DISPLAY=" + x.display, "SDL_VIDEODRIVER", "SDL_AUDIODRIVER=dummy"};
    bool waited = false;
    options.trigger_on = "Filer: Get Dir";
    options.trigger = [&](pid_t pid) {
        usleep(300 * 1000);
        waited = process_running(pid);
        // Escape asks, the second one leaves; a tap shorter than a frame is
        // latched until the browser reads the keys.
        x.press_key("Kelvo/2X", "Escape");
        usleep(300 * 1000);
        x.press_key("Kelvo/2X", "Escape");
    };
    auto r = run_process({KELVO_PROGRAM}, options);
    ASSERT_FALSE(r.timed_out) << r.output;
    EXPECT_TRUE(waited) << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Filer: Get Dir " + std::filesystem::canonical(home.path).string() +
                            "/roms/(2).\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("NEOGEO: System Shutdown.\n"), std::string::npos) << r.output;
    EXPECT_EQ(read_file(home.path / "backup.bin").size(), 8192u);
    EXPECT_FALSE(std::filesystem::exists(home.path / "save" / "kelvogp2x.cfg"));
}

TEST(Startup, ExistingSaveFolderIsLeftAsItIs) {
    TempDir home;
    write_good_bios(home);
    std::filesystem::create_directory(home.path / "save");
    chmod((home.path / "save").c_str(), 0750);
    write_text(home.path / "save" / "kelvogp2x.cfg", "7\n");
    auto r = run_program(home);
    EXPECT_EQ(r.status, 0) << r.output;
    struct stat st {};
    ASSERT_EQ(stat((home.path / "save").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u);
    auto cfg = read_file(home.path / "save" / "kelvogp2x.cfg");
    EXPECT_EQ(std::string(cfg.begin(), cfg.end()), "7\n");
}

TEST(Startup, RefusesAWorkingFolderTooDeepForItsPaths) {
    TempDir home;
    std::filesystem::path deep = home.path;
    while (deep.string().size() < 300) deep /= std::string(40, 'd');
    std::filesystem::create_directories(deep);
    ProcessOptions options;
    options.cwd = deep.string();
    options.env = kHeadlessEnv;
    auto r = run_process({KELVO_PROGRAM}, options);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("working folder's path is longer than"), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(deep / "backup.bin"));
}

}  // namespace

namespace {

// Closing the window, or an interrupt from the terminal, ends the program the
// normal way, through the exit handler, from the browser and from a game.
TEST(Startup, InterruptEndsTheProgramAndSavesTheCard) {
    TempDir home;
    write_good_bios(home);
    std::vector<uint8_t> card(8192, 0x42);
    write_file(home.path / "backup.bin", card);
    ProcessOptions options;
    options.cwd = home.path.string();
    options.env = kHeadlessEnv;
    options.trigger_on = "Filer: Get Dir";
    // SDL turns the signal into a quit event; one sent while the program holds
    // SDL's event queue can be lost, so it is sent again, as a user would.
    options.trigger = [](pid_t pid) {
        for (int i = 0; i < 20 && process_running(pid); ++i) {
            usleep(200 * 1000);
            kill(pid, SIGINT);
        }
    };
    auto r = run_process({KELVO_PROGRAM}, options);
    ASSERT_FALSE(r.timed_out) << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("NEOGEO: System Shutdown.\n"), std::string::npos) << r.output;
    EXPECT_EQ(read_file(home.path / "backup.bin"), card);
    EXPECT_FALSE(std::filesystem::exists(home.path / "save" / "kelvogp2x.cfg"));
}

}  // namespace
