// SIGTERM and SIGINT end the program promptly through the exit handler in
// every state it can wait in: the message screen, the file browser and a
// running game. The memory card is saved each time.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bios_pad.h"
#include "support/hostile_run.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace {

const std::vector<std::string> kHeadlessEnv{"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};

struct SignalCase {
    const char* name;
    int signal;
};

// Runs argv in home and sends the signal once trigger has been printed and
// the process has had a moment to settle into its wait.
ProcessResult signal_when(const std::vector<std::string>& argv, const TempDir& home,
                          const std::string& trigger, int sig, bool& still_waiting) {
    ProcessOptions options;
    options.cwd = home.path.string();
    options.env = kHeadlessEnv;
    options.timeout_ms = 20000;
    options.trigger_on = trigger;
    options.trigger = [&](pid_t pid) {
        usleep(200 * 1000);
        still_waiting = process_running(pid);
        kill(pid, sig);
    };
    return run_process(argv, options);
}

void expect_ended_through_the_exit_handler(const ProcessResult& r, const TempDir& home) {
    ASSERT_FALSE(r.timed_out) << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("NEOGEO: System Shutdown.\n"), std::string::npos) << r.output;
    EXPECT_FALSE(sanitizer_report(r.output)) << r.output;
    EXPECT_EQ(read_file(home.path / "backup.bin").size(), 8192u) << r.output;
}

const SignalCase kSignals[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}};

TEST(HostileSignals, EndTheMessageScreen) {
    for (const SignalCase& s : kSignals) {
        SCOPED_TRACE(s.name);
        TempDir home;  // a refused BIOS: the program waits in its message screen
        write_file(home.path / "kelvo.bin", std::vector<uint8_t>(1000, 0));
        bool waiting = false;
        auto r = signal_when({KELVO_PROGRAM}, home, "Fatal Error: Could not load KELVO.BIN",
                             s.signal, waiting);
        EXPECT_TRUE(waiting) << r.output;
        expect_ended_through_the_exit_handler(r, home);
    }
}

TEST(HostileSignals, EndTheFileBrowser) {
    for (const SignalCase& s : kSignals) {
        SCOPED_TRACE(s.name);
        TempDir home;
        write_file(home.path / "kelvo.bin", pad_bios_image({}));
        std::filesystem::create_directories(home.path / "roms");
        bool waiting = false;
        // No button script: nobody presses anything and the browser waits.
        auto r = signal_when({headless_runner_path(), "--home", home.path.string()}, home,
                             "Filer: Get Dir", s.signal, waiting);
        EXPECT_TRUE(waiting) << r.output;
        expect_ended_through_the_exit_handler(r, home);
    }
}

TEST(HostileSignals, EndARunningGameAndSaveItsCard) {
    if (!tool_available("m68k-linux-gnu-as")) GTEST_SKIP() << "binutils-m68k-linux-gnu is missing";
    const std::string program = assemble_hostile_fixture("card_write");
    ASSERT_FALSE(program.empty());
    for (const SignalCase& s : kSignals) {
        SCOPED_TRACE(s.name);
        TempDir home;
        write_file(home.path / "kelvo.bin", pad_bios_image({}));
        bool waiting = false;
        // Paced frames, far more than the test waits for.
        auto r = signal_when({headless_runner_path(), "--home", home.path.string(), "--prg",
                              program, "--frames", "100000000"},
                             home, "System initialized", s.signal, waiting);
        EXPECT_TRUE(waiting) << r.output;
        expect_ended_through_the_exit_handler(r, home);
        EXPECT_EQ(read_file(home.path / "backup.bin")[0], 0x5A) << r.output;
    }
}

// The desktop program itself in a game started from the command line: its
// frame loop returns, startup runs the exit handler and the card is written.
TEST(HostileSignals, EndAGameOfTheDesktopProgramAndSaveItsCard) {
    const std::filesystem::path disc = std::string(KELVO_BINARY_DIR) + "/demo/roms/demo";
    if (!std::filesystem::exists(disc / "IPL.TXT")) GTEST_SKIP() << "the demo disc is not built";
    for (const SignalCase& s : kSignals) {
        SCOPED_TRACE(s.name);
        TempDir home;  // the built-in BIOS, a card made at the end
        bool waiting = false;
        auto r = signal_when({KELVO_PROGRAM, "--mode", "3", disc.string()}, home,
                             "NeoGeo Game Index", s.signal, waiting);
        EXPECT_TRUE(waiting) << r.output;
        expect_ended_through_the_exit_handler(r, home);
    }
}

}  // namespace
