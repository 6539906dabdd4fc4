// Save states: a round trip gives the same machine, and a state that is not
// this game's, not this format's or not whole is refused with the game going on.
#include "machine/save_state.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <zlib.h>

#include <filesystem>
#include <string>

#include "common/game_fixes.h"
#include "common/memory.h"
#include "cpu/m68000/m68000.h"
#include "cpu/z80/z80.h"
#include "machine/frame_loop.h"
#include "machine/main_cpu.h"
#include "memmap/address_map.h"
#include "support/m68k_fixture.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "video/lspc.h"

namespace fs = std::filesystem;

namespace {

// A checksum of everything a state carries that a test can see quickly.
uint32_t machine_crc() {
    uLong c = crc32(0, mem.prg_ram, PRG_RAM_SIZE);
    c = crc32(c, mem.z80_ram, Z80_RAM_SIZE);
    c = crc32(c, reinterpret_cast<const Bytef*>(vram.data()), sizeof vram);
    const uint32_t regs[] = {m68000_get_reg(0),  m68000_get_reg(8), m68000_get_reg(15),
                             m68000_get_reg(16), m68000_get_sr(),   z80_get_pc(),
                             z80_get_sp()};
    c = crc32(c, reinterpret_cast<const Bytef*>(regs), sizeof regs);
    return static_cast<uint32_t>(c);
}

class SaveState : public testing::Test {
protected:
    void SetUp() override {
        m68k_fixture_memory();
        // A program that counts in D0 and keeps writing it to work RAM and VRAM:
        //   loop: addq.l #1,d0; move.l d0,$100000; move.w d0,$3C0002; bra loop
        m68k_write32(0, 0x10F300);
        m68k_write32(4, 0x1000);
        m68k_fixture_words(0x1000,
                           {0x5280, 0x23C0, 0x0010, 0x0000, 0x33C0, 0x003C, 0x0002, 0x60F0});
        m68000_reset();
        game_ngh = 0x55;
        game_fix_select();
    }
    static void run_lines(int n) {
        for (int i = 0; i < n; ++i) main_cpu_run(M68K_CYCLES_PER_LINE);
    }
};

TEST_F(SaveState, LoadingGivesBackTheMachineAsItWasSaved) {
    run_lines(500);
    const std::vector<uint8_t> file = save_state_make();
    ASSERT_FALSE(file.empty());
    const uint32_t saved = machine_crc();
    run_lines(300);
    ASSERT_NE(machine_crc(), saved);
    std::string why;
    ASSERT_EQ(save_state_apply(file, why), 1) << why;
    EXPECT_EQ(machine_crc(), saved);
    // And it runs on from there exactly as it did the first time.
    run_lines(300);
    const uint32_t after = machine_crc();
    ASSERT_EQ(save_state_apply(file, why), 1) << why;
    run_lines(300);
    EXPECT_EQ(machine_crc(), after);
}

TEST_F(SaveState, ForeignOldDamagedAndTruncatedStatesAreRefusedAndTheGameGoesOn) {
    run_lines(100);
    const std::vector<uint8_t> good = save_state_make();
    run_lines(100);
    const uint32_t running = machine_crc();
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* reason;
    };
    std::vector<Case> cases;
    // (A flipped bit inside a run of zeros may still decode to the same
    // zeros; these two never do.)
    auto damaged = good;
    damaged.back() ^= 0x40;
    cases.push_back({"damaged at its end", damaged, "damaged"});
    damaged = good;
    damaged[128 + 2] ^= 0x55;
    cases.push_back({"damaged at its start", damaged, "damaged"});
    cases.push_back({"truncated", {good.begin(), good.begin() + good.size() / 2}, "truncated"});
    cases.push_back({"header only", {good.begin(), good.begin() + 100}, "too short"});
    auto other_version = good;
    other_version[8] = 99;  // the format version follows the magic word
    cases.push_back({"other version", other_version, "format version 99"});
    auto not_a_state = good;
    not_a_state[0] = 'X';
    cases.push_back({"not a state", not_a_state, "not a save state"});
    cases.push_back({"empty", {}, "too short"});
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(save_state_apply(c.file, why), 0) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
        EXPECT_EQ(machine_crc(), running) << c.name << ": the machine was touched";
    }
    game_ngh = 0x201;
    std::string why;
    EXPECT_EQ(save_state_apply(good, why), 0);
    EXPECT_NE(why.find("another game (NGH 0x0055"), std::string::npos) << why;
    EXPECT_EQ(machine_crc(), running);
}

TEST_F(SaveState, AFailedSaveLeavesTheSlotWhole) {
    TempDir dir;
    const std::string path = (dir.path / "game-0.state").string();
    run_lines(100);
    ASSERT_EQ(save_state_write(path), 1);
    const auto old = read_file(path);
    run_lines(100);
    // A disk with only 4 KiB left: the new state cannot be written.
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    auto handler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    testing::internal::CaptureStdout();
    const int written = save_state_write(path);
    const std::string said = testing::internal::GetCapturedStdout();
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, handler);
    EXPECT_EQ(written, 0);
    EXPECT_NE(said.find("cannot write"), std::string::npos) << said;
    EXPECT_EQ(read_file(path), old);
    int files = 0;
    for (auto& e : fs::directory_iterator(dir.path)) (void)e, ++files;
    EXPECT_EQ(files, 1) << "no temporary file is left";
}

// Through the headless runner, as two separate runs: saving after N frames and
// running M more gives what loading that state in a fresh process and running
// M frames gives, picture and sound.
TEST(SaveStateRunner, ARunResumedFromAStateEndsAsTheUnbrokenRun) {
    const fs::path disc = std::string(KELVO_BINARY_DIR) + "/demo/roms/demo";
    if (!fs::exists(disc / "DEMO.PRG")) GTEST_SKIP() << "the demo disc was not built";
    TempDir home;
    write_text(home.path / "buttons.txt", "0 none\n20 right\n50 down\n70 none\n");
    write_text(home.path / "later.txt", "0 down\n20 none\n");
    const std::string runner = std::string(KELVO_BINARY_DIR) + "/tools/headless/kelvo2x-headless";
    const std::string state = (home.path / "at40.state").string();
    auto a = run_process(
        {runner, "--home", home.path.string(), "--game", disc.string() + "/", "--frames", "80",
         "--buttons", (home.path / "buttons.txt").string(), "--save-state", "50:" + state,
         "--screenshot", "80:" + (home.path / "a.png").string(), "--wav",
         (home.path / "a.wav").string(), "--no-pacing"},
        {});
    ASSERT_EQ(a.status, 0) << a.output;
    ASSERT_TRUE(fs::exists(state)) << a.output;
    auto b =
        run_process({runner, "--home", home.path.string(), "--game", disc.string() + "/",
                     "--frames", "30", "--buttons", (home.path / "later.txt").string(),
                     "--load-state", state, "--screenshot", "30:" + (home.path / "b.png").string(),
                     "--wav", (home.path / "b.wav").string(), "--no-pacing"},
                    {});
    ASSERT_EQ(b.status, 0) << b.output;
    EXPECT_NE(b.output.find("Load state: slot"), std::string::npos) << b.output;
    EXPECT_EQ(read_file(home.path / "a.png"), read_file(home.path / "b.png"));
    // The last 30 frames of the first run's sound are the second run's sound.
    const auto wa = read_file(home.path / "a.wav"), wb = read_file(home.path / "b.wav");
    ASSERT_GT(wb.size(), 44u);
    ASSERT_GE(wa.size(), wb.size());
    EXPECT_TRUE(std::equal(wb.begin() + 44, wb.end(), wa.end() - (wb.size() - 44)));
    EXPECT_LT(fs::file_size(state), 2u << 20) << "a state of a running game is well under 2 MB";
}

}  // namespace
