// Save states: a round trip gives the same machine, and a state that is not
// this game's, not this format's or not whole is refused with the game going on.
#include "machine/save_state.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common/game_fixes.h"
#include "common/machine_values.h"
#include "common/memory.h"
#include "common/paths.h"
#include "cpu/m68000/m68000.h"
#include "cpu/z80/z80.h"
#include "machine/frame_loop.h"
#include "machine/game_start.h"
#include "machine/machine.h"
#include "machine/machine_state.h"
#include "machine/main_cpu.h"
#include "memmap/address_map.h"
#include "memmap/cd_controller.h"
#include "sound/sound.h"
#include "sound/ym2610.h"
#include "support/m68k_fixture.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/test_screen.h"
#include "video/lspc.h"
#include "video/palette.h"
#include "video/video.h"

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

// A state whose header and CRC are right but whose values are out of the
// tables they index (or would make a loop run for ever) is refused with the
// reason, and the running machine stays as it was.
TEST_F(SaveState, AStateWithAValueOutOfItsRangeIsRefusedAndTheGameGoesOn) {
    run_lines(200);
    const std::vector<uint8_t> good = save_state_make();
    struct Case {
        const char* reason;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"FM algorithm", [] { ym2610.channels[1].algorithm = 30; }},
        {"ADPCM-A step index", [] { ym2610.adpcm[2].step_index = 1048576; }},
        {"ADPCM-A step index", [] { ym2610.adpcm[0].step_index = 776; }},
        {"ADPCM-A volume", [] { ym2610.adpcm[1].volume_shift = 40; }},
        {"rate selector", [] { ym2610.channels[4].operators[2].attack_select = 200; }},
        {"detune row", [] { ym2610.channels[2].operators[0].detune_row = 9; }},
        {"FM key code", [] { ym2610.channels[5].key_code = 40; }},
        {"PM depth", [] { ym2610.channels[1].pm_depth = 1000; }},
        {"rate is out", [] { ym2610.channels[1].operators[3].decay_rate = 200; }},
        {"envelope timer", [] { ym2610.env_timer = ym2610.env_timer_period; }},
        {"SSG period", [] { ym2610.ssg.period[0] = 0; }},
        {"SSG period", [] { ym2610.ssg.env_count = -2000000000; }},
        {"frequency latch", [] { ym2610.three_slot_latch = 0xF0; }},
        {"sound's time",
         [] {
             SoundTime t = sound_time_get();
             t.frames_ended += 100000;
             sound_time_set(t);
         }},
        {"palette bank", [] { palette_bank = 1048576; }},
        {"blit line", [] { next_blit_line = 100000; }},
        {"Z80 register", [] { z80_context.A = 0x1FF; }},
        {"upload bank", [] { cd_controller.upload_bank[1] = 9; }},
        {"output stage", [] { ym2610.dc_level[0] = INT32_MIN; }},
        {"FM operator's output", [] { ym2610.channels[4].history[1] = 2013269448; }},
        {"SSG volume", [] { ym2610.ssg.volume[2] = 0x7FFFFFFF; }},
        {"ADPCM-A sample", [] { ym2610.adpcm[3].output = 1 << 30; }},
        {"FM pan", [] { ym2610.pan_masks[3] = 0x4AFFFFFF; }},
    };
    for (const Case& c : cases) {
        c.spoil();
        const std::vector<uint8_t> crafted = save_state_make();
        std::string why;
        ASSERT_EQ(save_state_apply(good, why), 1) << why;
        const uint32_t running = machine_crc();
        EXPECT_EQ(save_state_apply(crafted, why), 0) << c.reason;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.reason << ": " << why;
        EXPECT_EQ(machine_crc(), running) << c.reason << ": the machine was touched";
    }
}

// A FIFO (or any file that is not a regular file) is refused at once
// instead of blocking the load; a save removes the temporary files that an
// interrupted save of the same slot left, and only those.
TEST_F(SaveState, OnlyRegularFilesLoadAndASaveClearsItsSlotsLeftovers) {
    TempDir dir;
    const std::string fifo = (dir.path / "game-3.state").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(save_state_read(fifo), 0);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("not a regular file"), std::string::npos) << said;

    const fs::path slot = dir.path / "game-0.state";
    write_text(dir.path / "game-0.state.tmp-Ab12Cd", "half a state");
    write_text(dir.path / "game-0.state.tmp-x9Y8z7", "another");
    write_text(dir.path / "game-1.state.tmp-Ab12Cd", "the other slot's");
    write_text(dir.path / "game-0.state.tmp-longer-name", "not a temporary name");
    testing::internal::CaptureStdout();
    EXPECT_EQ(save_state_write(slot.string()), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(fs::exists(slot));
    EXPECT_FALSE(fs::exists(dir.path / "game-0.state.tmp-Ab12Cd"));
    EXPECT_FALSE(fs::exists(dir.path / "game-0.state.tmp-x9Y8z7"));
    EXPECT_TRUE(fs::exists(dir.path / "game-1.state.tmp-Ab12Cd"));
    EXPECT_TRUE(fs::exists(dir.path / "game-0.state.tmp-longer-name"));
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
// A slot's file is named by the game's title, made safe for any file system,
// and its NGH number; a game without a title by its number alone.
TEST_F(SaveState, SlotFilesAreNamedByTitleAndNgh) {
    const std::string saved_dir = save_dir;
    save_dir = "/home/u/save/";
    struct {
        const char* title;
        int32_t ngh;
        int slot;
        const char* name;
    } cases[] = {
        {"THE KING OF FIGHTERS '94", 0x55, 0, "THE_KING_OF_FIGHTERS_94-ngh0055-0.state"},
        {"KELVO/2X DEMO", 0, 1, "KELVO_2X_DEMO-ngh0000-1.state"},
        {"../../etc/passwd", 0x201, 9, "etc_passwd-ngh0201-9.state"},
        {"  --  ", 0x1234, 2, "ngh1234-2.state"},
        {"", 0x55, 3, "ngh0055-3.state"},
        {"A123456789B123456789C123456789D123456789E1234", 7, 4,
         "A123456789B123456789C123456789D123456789-ngh0007-4.state"},
    };
    for (const auto& c : cases) {
        std::snprintf(game_title, sizeof game_title, "%s", c.title);
        game_ngh = c.ngh;
        EXPECT_EQ(save_state_path(c.slot), std::string("/home/u/save/") + c.name) << c.title;
    }
    game_title[0] = 0;
    save_dir = saved_dir;
}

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

// The state is the whole machine: a state of one disc, loaded over another
// disc that has been running (so every field holds something else), goes on
// exactly as the run it was saved from: the same picture, the same sound and,
// written again, the same state. A field the writer left out would keep disc
// B's value and show in one of the three.
TEST(SaveStateRunner, AStateLoadedOverAnotherRunningDiscGoesOnAsItsOwnRun) {
    const fs::path a_disc = std::string(KELVO_BINARY_DIR) + "/tools/frame-bench/disc";
    const fs::path b_disc = std::string(KELVO_BINARY_DIR) + "/demo/roms/demo";
    if (!fs::exists(a_disc / "FRAME.PRG") || !fs::exists(b_disc / "DEMO.PRG"))
        GTEST_SKIP() << "the frame benchmark's disc or the demo disc was not built";
    TempDir home;
    write_text(home.path / "keys.txt", "0 none\n30 right\n60 down\n90 a\n120 none\n");
    const std::string runner = std::string(KELVO_BINARY_DIR) + "/tools/headless/kelvo2x-headless";
    const auto at = [&](const char* name) { return (home.path / name).string(); };
    constexpr int N = 150, M = 60, K = 80;  // even, so that M frames are whole samples
    auto a = run_process(
        {runner, "--home", home.path.string(), "--game", a_disc.string() + "/", "--frames",
         std::to_string(N + M), "--save-state", std::to_string(N) + ":" + at("a.state"),
         "--save-state", std::to_string(N + M) + ":" + at("a-end.state"), "--screenshot",
         std::to_string(N + M) + ":" + at("a.png"), "--wav", at("a.wav"), "--no-pacing"},
        {});
    ASSERT_EQ(a.status, 0) << a.output;
    auto b = run_process(
        {runner, "--home", home.path.string(), "--game", b_disc.string() + "/", "--frames",
         std::to_string(K + M), "--buttons", at("keys.txt"), "--load-state",
         std::to_string(K) + ":" + at("a.state"), "--save-state",
         std::to_string(K + M) + ":" + at("b-end.state"), "--screenshot",
         std::to_string(K + M) + ":" + at("b.png"), "--wav", at("b.wav"), "--no-pacing"},
        {});
    ASSERT_EQ(b.status, 0) << b.output;
    ASSERT_NE(b.output.find("Load state: slot"), std::string::npos) << b.output;
    EXPECT_EQ(read_file(at("a.png")), read_file(at("b.png"))) << "the pictures differ";
    // 367.5 stereo frames of 4 bytes per emulated frame.
    const size_t tail = M * 1470;
    const auto wa = read_file(at("a.wav")), wb = read_file(at("b.wav"));
    ASSERT_GE(wa.size(), 44 + tail);
    ASSERT_GE(wb.size(), 44 + tail);
    EXPECT_TRUE(std::equal(wb.end() - tail, wb.end(), wa.end() - tail)) << "the sound differs";
    // The header names the game the state was saved in; the machine follows it.
    const auto sa = read_file(at("a-end.state")), sb = read_file(at("b-end.state"));
    ASSERT_GT(sa.size(), 128u);
    EXPECT_TRUE(sa.size() == sb.size() && std::equal(sa.begin() + 128, sa.end(), sb.begin() + 128))
        << "the states written after the same frames differ";
}

// The same without a single field's help: every byte of every state record,
// as this process holds it (its wiring is the same in both runs), comes back
// from a state loaded over another disc that has been running. A field of a
// record that the list takes for wiring, or that the loader does not put
// back, keeps the other disc's value here.
std::vector<uint8_t> raw_state() {
    auto s = std::make_unique<MachineRecords>();
    machine_state_capture(*s);
    const auto* b = reinterpret_cast<const uint8_t*>(s.get());
    return {b, b + sizeof *s};
}

// Marks the bytes of every field of a record, the wiring too (not the padding).
struct ListedBytes {
    const uint8_t* base;
    std::vector<bool>& listed;
    void mark(const void* p, size_t n) {
        const size_t at = static_cast<size_t>(static_cast<const uint8_t*>(p) - base);
        for (size_t k = 0; k < n; ++k) listed[at + k] = true;
    }
    template <class T>
    void scalar(T& x) {
        mark(&x, sizeof x);
    }
    void bytes(const void* p, size_t n, size_t) { mark(p, n); }
    template <class T>
    void wiring(T& x) {
        mark(&x, sizeof x);
    }
};

bool run_disc(const std::string& disc, int frames) {
    machine_power_on();
    if (!open_test_screen() || video_init() != 1) return false;
    std::snprintf(game_path, sizeof game_path, "%s", disc.c_str());
    testing::internal::CaptureStdout();
    bool ok = game_start() == 1;
    run_mode = 3;
    ok = ok && frame_loop_begin() == 1;
    for (int f = 0; ok && f < frames; ++f) frame_step();
    testing::internal::GetCapturedStdout();
    return ok;
}

// The fields the lists leave out of the file, each for its reason: host
// addresses and callbacks, and what is built from the program's clock and
// rate. The test above cannot see a field that the lists wrongly take for
// wiring when both discs happen to hold its value; this table can: a state
// field moved to the wiring (the watchdog, a DMA count, the CD audio's
// position ...) is not in it.
struct WiringField {
    const char* name;
    size_t offset, size;
};
#define WIRING(member) \
    { #member, offsetof(MachineRecords, member), sizeof(MachineRecords{}.member) }
const WiringField kWiring[] = {
    // Host addresses of the 68000's PC and code, and the console's callbacks.
    WIRING(cpu.main.pc),
    WIRING(cpu.main.membase),
    WIRING(cpu.main.code_start),
    WIRING(cpu.main.code_words),
    WIRING(cpu.main.region_words),
    WIRING(cpu.main.check_pc),
    WIRING(cpu.main.read8),
    WIRING(cpu.main.read16),
    WIRING(cpu.main.read32),
    WIRING(cpu.main.write8),
    WIRING(cpu.main.write16),
    WIRING(cpu.main.write32),
    WIRING(cpu.main.fetch8),
    WIRING(cpu.main.fetch16),
    WIRING(cpu.main.fetch32),
    // The same for the Z80 (its PC and SP are kept as numbers beside it).
    WIRING(cpu.sound.pc),
    WIRING(cpu.sound.sp),
    WIRING(cpu.sound.pc_base),
    WIRING(cpu.sound.sp_base),
    WIRING(cpu.sound.irq_ack),
    WIRING(cpu.sound.write8),
    WIRING(cpu.sound.write16),
    WIRING(cpu.sound.port_in),
    WIRING(cpu.sound.port_out),
    WIRING(cpu.sound.read8),
    WIRING(cpu.sound.read16),
    WIRING(cpu.sound.rebase_sp),
    WIRING(cpu.sound.rebase_pc),
    // The sound chip's clock, rate, what is built from them, its sample
    // memory and callbacks; the timers' units per line.
    WIRING(sound.chip.clock),
    WIRING(sound.chip.rate),
    WIRING(sound.chip.freqbase),
    WIRING(sound.chip.timer_step),
    WIRING(sound.chip.env_timer_step),
    WIRING(sound.chip.env_timer_period),
    WIRING(sound.chip.detune_steps),
    WIRING(sound.chip.freq_table),
    WIRING(sound.chip.lfo_steps),
    WIRING(sound.chip.ssg.step),
    WIRING(sound.chip.ssg.volume_table),
    WIRING(sound.chip.adpcm_step),
    WIRING(sound.chip.pcm),
    WIRING(sound.chip.pcm_size),
    WIRING(sound.chip.dc_step),
    WIRING(sound.chip.irq),
    WIRING(sound.chip.timer_handler),
    WIRING(sound.timers.ticks_per_line),
};
#undef WIRING

// Records where the lists name a wiring field.
struct WiringFinder {
    const uint8_t* base;
    std::vector<std::pair<size_t, size_t>> found;
    template <class T>
    void scalar(T&) {}
    void bytes(const void*, size_t, size_t) {}
    template <class T>
    void wiring(T& x) {
        found.emplace_back(static_cast<size_t>(reinterpret_cast<const uint8_t*>(&x) - base),
                           sizeof x);
    }
};

TEST(SaveStateWhole, OnlyHostAddressesAndBuiltTablesAreLeftOutOfTheFile) {
    auto s = std::make_unique<MachineRecords>();
    WiringFinder finder{reinterpret_cast<const uint8_t*>(s.get()), {}};
    field(finder, *s);
    for (const auto& [at, size] : finder.found) {
        const bool known = std::any_of(std::begin(kWiring), std::end(kWiring),
                                       [&](auto& w) { return w.offset == at && w.size == size; });
        EXPECT_TRUE(known) << "the field at byte " << at << " of MachineRecords (" << size
                           << " bytes) is left out of the file, but it is the machine's state";
    }
    for (const WiringField& w : kWiring) {
        const bool listed = std::any_of(finder.found.begin(), finder.found.end(), [&](auto& f) {
            return f.first == w.offset && f.second == w.size;
        });
        EXPECT_TRUE(listed) << w.name
                            << " is written to the file, but it is a host address or "
                               "a table built from the clock";
    }
}

TEST(SaveStateWhole, EveryByteOfTheRecordsComesBackOverAnotherRunningDisc) {
    const std::string a = KELVO_BINARY_DIR "/tools/frame-bench/disc/";
    const std::string b = KELVO_BINARY_DIR "/demo/roms/demo/";
    if (!fs::exists(a + "FRAME.PRG") || !fs::exists(b + "DEMO.PRG"))
        GTEST_SKIP() << "the frame benchmark's disc or the demo disc was not built";
    ASSERT_TRUE(run_disc(a, 97));
    const std::vector<uint8_t> data = save_state_data();
    const std::vector<uint8_t> saved = raw_state();
    ASSERT_TRUE(run_disc(b, 31));
    // Whatever the other disc left equal to the saved machine is made to
    // differ, field by field, so that every listed byte is dirty.
    auto dirty_state = std::make_unique<MachineRecords>();
    machine_state_capture(*dirty_state);
    std::vector<bool> listed(sizeof(MachineRecords));
    ListedBytes marker{reinterpret_cast<const uint8_t*>(dirty_state.get()), listed};
    field(marker, *dirty_state);
    // Only the host addresses and built tables of the table above stay as
    // they are: a field the lists take for wiring by mistake is dirtied too.
    for (const WiringField& w : kWiring)
        for (size_t k = 0; k < w.size; ++k) listed[w.offset + k] = false;
    auto* raw = reinterpret_cast<uint8_t*>(dirty_state.get());
    for (size_t k = 0; k < saved.size(); ++k)
        if (listed[k] && raw[k] == saved[k]) raw[k] ^= 0x5A;
    testing::internal::CaptureStdout();
    machine_state_install(*dirty_state);
    testing::internal::GetCapturedStdout();
    const std::vector<uint8_t> other = raw_state();
    std::string why;
    testing::internal::CaptureStdout();
    const int applied = save_state_apply_data(data.data(), data.size(), why);
    testing::internal::GetCapturedStdout();
    // A field the file does not carry keeps its dirty value, which the
    // checks may refuse.
    ASSERT_EQ(applied, 1) << why;
    const std::vector<uint8_t> loaded = raw_state();
    size_t differ = 0, dirty = 0, first = 0;
    for (size_t k = 0; k < saved.size(); ++k) {
        dirty += saved[k] != other[k];
        if (saved[k] != loaded[k] && differ++ == 0) first = k;
    }
    EXPECT_EQ(differ, 0u) << "from byte " << first << " of MachineRecords ("
                          << sizeof(MachineRecords) << " bytes)";
    EXPECT_GT(dirty, sizeof(MachineRecords) / 2) << "the records must have been dirty";
}

}  // namespace
