// Ten-instruction hostile 68000 programs, run through the headless runner:
// each must run its frames to the end without a crash and, in a sanitized
// build (make asan), without a sanitizer report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bios_pad.h"
#include "support/hostile_run.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace {

// The BIOS holds BEQ.W -0x8000 at 0xC00010 (host word order: low byte first).
std::vector<uint8_t> bios_with_a_branch_back() {
    std::vector<uint8_t> content(0x20, 0);
    content[0x10] = 0x00;
    content[0x11] = 0x67;
    content[0x12] = 0x00;
    content[0x13] = 0x80;
    return pad_bios_image(content);
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

struct HostileProgram {
    const char* name;
    const char* error_line;  // printed by the first wild PC, or "" for none
};

// More frames than the watchdog's 180: the machine is reset once and the
// fault happens again.
constexpr int FRAMES = 200;

TEST(HostilePrograms, RunTheirFramesWithoutACrash) {
    if (!tool_available("m68k-linux-gnu-as")) GTEST_SKIP() << "binutils-m68k-linux-gnu is missing";
    const HostileProgram programs[] = {
        {"bra_back", "error!! PC=ff8102\n"},
        {"dbf_back", "error!! PC=ff8102\n"},
        {"bra_s_end", "error!! PC=20007e\n"},
        {"bsr_w_end", "error!! PC=207fee\n"},
        {"bios_back", "error!! PC=bf8012\n"},
        {"odd_pc", ""},
        {"odd_end", ""},
        {"dma_self", ""},
        {"wild_jump", "error!! PC=401000\n"},
    };
    for (const HostileProgram& p : programs) {
        SCOPED_TRACE(p.name);
        const std::string program = assemble_hostile_fixture(p.name);
        ASSERT_FALSE(program.empty());
        TempDir home;
        write_file(home.path / "kelvo.bin", bios_with_a_branch_back());
        ProcessOptions options;
        auto r = run_process({headless_runner_path(), "--home", home.path.string(), "--prg",
                              program, "--frames", std::to_string(FRAMES), "--no-pacing"},
                             options);
        ASSERT_FALSE(r.timed_out) << r.output;
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("kelvo2x-headless: " + std::to_string(FRAMES) + " frames in"),
                  std::string::npos)
            << r.output;
        EXPECT_FALSE(sanitizer_report(r.output)) << r.output;
        EXPECT_NE(r.output.find("NEOGEO: System Shutdown.\n"), std::string::npos) << r.output;
        if (*p.error_line) {
            EXPECT_NE(r.output.find(p.error_line), std::string::npos) << r.output;
        } else {
            EXPECT_EQ(r.output.find("error!! PC="), std::string::npos) << r.output;
        }
        // However often a program repeats its fault, the line is printed a
        // few times at most, with a count.
        EXPECT_LE(count_of(r.output, "error!! PC="), 10u) << r.output;
    }
}

TEST(HostilePrograms, AWildJumpOnEveryInstructionIsCountedNotPrinted) {
    if (!tool_available("m68k-linux-gnu-as")) GTEST_SKIP() << "binutils-m68k-linux-gnu is missing";
    const std::string program = assemble_hostile_fixture("wild_jump");
    ASSERT_FALSE(program.empty());
    TempDir home;
    write_file(home.path / "kelvo.bin", pad_bios_image({}));
    // 60 frames of 12-cycle jumps: about a million of them.
    auto r = run_process({headless_runner_path(), "--home", home.path.string(), "--prg", program,
                          "--frames", "60", "--no-pacing"},
                         {});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_LE(count_of(r.output, "error!! PC=401000\n"), 3u) << r.output;
    size_t counted = 0;
    for (size_t at = r.output.find("last message repeated "); at != std::string::npos;
         at = r.output.find("last message repeated ", at + 1))
        counted += std::stoul(r.output.substr(at + 22));
    EXPECT_GT(counted, 900000u) << r.output;
}

TEST(HostilePrograms, HeadlessRunnerWithARefusedBiosEndsAtOnceWithStatusOne) {
    TempDir home;
    write_file(home.path / "kelvo.bin", std::vector<uint8_t>(1000, 0));
    ProcessOptions options;
    options.timeout_ms = 10000;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--prg", "none.bin", "--frames", "10"},
          std::vector<std::string>{}}) {
        std::vector<std::string> argv = {headless_runner_path(), "--home", home.path.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        auto r = run_process(argv, options);
        ASSERT_FALSE(r.timed_out) << r.output;
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find("Fatal Error: Could not load KELVO.BIN\n"), std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find("NEOGEO: System Shutdown.\n"), std::string::npos) << r.output;
    }
}

}  // namespace
