// The built-in BIOS's entry points, called by small discs of the tests' own
// (tests/bios/discs/) and seen through the headless runner with no kelvo.bin:
// what the discs record in RAM, video RAM and the card, and the screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/hostile_run.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Assembles tests/bios/discs/NAME.s (with the symbols given) into a disc
// folder holding NAME.PRG and an IPL.TXT that loads it; "" when binutils
// are missing.
std::string make_disc(const fs::path& dir, const std::string& name, const std::string& defines = "",
                      const std::string& extra_ipl = "") {
    fs::create_directories(dir);
    const std::string source = std::string(KELVO_SOURCE_DIR) + "/tests/bios/discs/" + name + ".s";
    const std::string base = (dir / name).string();
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string cmd = "cd " + std::string(KELVO_SOURCE_DIR) +
                            " && m68k-linux-gnu-as -m68000 --register-prefix-optional -I . " +
                            defines + " -o " + base + ".o " + source +
                            " && m68k-linux-gnu-ld -e 0 -Ttext=0 -o " + base + ".elf " + base +
                            ".o && m68k-linux-gnu-objcopy -O binary " + base + ".elf " +
                            (dir / (upper + ".PRG")).string();
    if (std::system(cmd.c_str()) != 0) return "";
    write_text(dir / "IPL.TXT", upper + ".PRG,0,0\r\n" + extra_ipl + "\x1a");
    return dir.string() + "/";
}

// The address of a label of the disc NAME made in dir.
uint32_t label(const fs::path& dir, const std::string& name, const std::string& symbol) {
    const std::string cmd = "m68k-linux-gnu-nm " + (dir / (name + ".elf")).string();
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return 0;
    char line[256];
    uint32_t found = 0;
    while (std::fgets(line, sizeof line, p)) {
        unsigned long value;
        char kind;
        char sym[200];
        if (std::sscanf(line, "%lx %c %199s", &value, &kind, sym) == 3 && symbol == sym)
            found = static_cast<uint32_t>(value);
    }
    pclose(p);
    return found;
}

bool have_binutils() {
    return std::system("m68k-linux-gnu-as --version > /dev/null 2>&1") == 0;
}

// The runner's dump: RAM 0x100000-0x10FFFF, then video RAM.
struct Dump {
    std::vector<uint8_t> bytes;
    uint8_t b(uint32_t a) const { return bytes.at(a - 0x100000); }
    uint16_t w(uint32_t a) const { return static_cast<uint16_t>(b(a) << 8 | b(a + 1)); }
    uint32_t l(uint32_t a) const { return uint32_t{w(a)} << 16 | w(a + 2); }
    uint16_t vram(uint32_t i) const {
        return static_cast<uint16_t>(bytes.at(0x10000 + 2 * i) << 8 |
                                     bytes.at(0x10000 + 2 * i + 1));
    }
    uint16_t fix(int column, int row) const { return vram(0x7000 + 32 * column + row); }
};

struct DiscRun {
    ProcessResult process;
    Dump dump;
};

DiscRun run_disc(const TempDir& home, const std::string& disc, int frames,
                 const std::string& buttons = "") {
    std::vector<std::string> argv = {
        headless_runner_path(),
        "--home",
        home.path.string(),
        "--game",
        disc,
        "--frames",
        std::to_string(frames),
        "--no-pacing",
        "--dump",
        std::to_string(frames) + ":" + (home.path / "dump.bin").string()};
    if (!buttons.empty()) {
        write_text(home.path / "buttons.txt", buttons);
        argv.push_back("--buttons");
        argv.push_back((home.path / "buttons.txt").string());
    }
    DiscRun r;
    r.process = run_process(argv, {});
    if (fs::exists(home.path / "dump.bin")) r.dump.bytes = read_file(home.path / "dump.bin");
    return r;
}

constexpr uint32_t REQUESTS = 0x100000, REQUEST_COUNT = 0x100010, FRAMES = 0x100012;
constexpr uint32_t AT_INIT = 0x100100, AT_INIT_SR = 0x100180, AT_INIT_SP = 0x100182;
constexpr uint32_t AT_INIT_MAILBOX = 0x100186, RESULTS = 0x100200;

class BiosDisc : public testing::Test {
protected:
    void SetUp() override {
        if (!have_binutils()) GTEST_SKIP() << "binutils-m68k-linux-gnu is not installed";
    }
    TempDir home;
};

TEST_F(BiosDisc, StartsTheGameWithRequestZeroThenTwoAndAgainWhenItReturns) {
    const std::string disc = make_disc(home.path / "disc", "system");
    ASSERT_FALSE(disc.empty());
    DiscRun r = run_disc(home, disc, 30);
    ASSERT_EQ(r.process.status, 0) << r.process.output;
    EXPECT_NE(r.process.output.find("Using the built-in BIOS\n"), std::string::npos);
    const Dump& d = r.dump;
    ASSERT_EQ(d.w(REQUEST_COUNT), 4);
    // The disc returns from request 2 twice and stays the third time.
    EXPECT_EQ(d.b(REQUESTS), 0);
    EXPECT_EQ(d.b(REQUESTS + 1), 2);
    EXPECT_EQ(d.b(REQUESTS + 2), 2);
    EXPECT_EQ(d.b(REQUESTS + 3), 2);
    EXPECT_GT(d.w(FRAMES), 20) << "the game's vertical blank ran";
    // Request 0: interrupts off, the stack at the BIOS area, the start values.
    EXPECT_EQ(d.w(AT_INIT_SR) & 0xFF00, 0x2700);
    EXPECT_EQ(d.l(AT_INIT_SP), 0x10F300u);
    EXPECT_EQ(d.l(AT_INIT_MAILBOX), 0xE00000u + 2 * 0xFEF8) << "header byte 0x107 is 0";
    auto at_init = [&](uint32_t a) { return d.b(AT_INIT + (a - 0x10FD80)); };
    EXPECT_EQ(at_init(0x10FD80), 0x80);  // the game has the vertical blank
    EXPECT_EQ(at_init(0x10FD82), 0);     // a home console
    EXPECT_EQ(at_init(0x10FD94), 1);     // joypads
    EXPECT_EQ(at_init(0x10FD9A), 1);
    EXPECT_EQ(at_init(0x10FDAE), 0);
    EXPECT_EQ(at_init(0x10FDAF), 0);
    EXPECT_EQ(at_init(0x10FDC2), 0);  // MESS_OUT not busy
    EXPECT_EQ(uint32_t{at_init(0x10FDBE)} << 24 | at_init(0x10FDBF) << 16 | at_init(0x10FDC0) << 8 |
                  at_init(0x10FDC1),
              0x10FF00u);
    for (uint32_t a = 0x10FD95; a <= 0x10FD99; ++a) EXPECT_EQ(at_init(a), 0) << std::hex << a;
}

TEST_F(BiosDisc, TheCdAudioMailboxComesFromTheHeader) {
    struct Case {
        const char* defines;
        uint32_t mailbox;  // 0x10F6EA: its 68000 address in the upload window
    };
    const Case cases[] = {
        {"--defsym CDDA_FLAG=1 --defsym MAILBOX=0xFF00", 0xE00000 + 2 * 0xFEF8},
        {"--defsym CDDA_FLAG=0x82 --defsym MAILBOX=0xFF00", 0xE00000 + 2 * 0xFF00},
        {"--defsym CDDA_FLAG=2 --defsym MAILBOX=0", 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.defines);
        const std::string disc =
            make_disc(home.path / ("disc" + std::to_string(++n)), "system", c.defines);
        ASSERT_FALSE(disc.empty());
        DiscRun r = run_disc(home, disc, 3);
        ASSERT_EQ(r.process.status, 0) << r.process.output;
        EXPECT_EQ(r.dump.l(AT_INIT_MAILBOX), c.mailbox);
    }
}

TEST_F(BiosDisc, ListedNghStartsThroughTheSameStart) {
    // 0x0055 is in the emulator's game table, which starts such a game inside
    // the BIOS instead of at its reset vector.
    const std::string disc = make_disc(home.path / "disc", "system", "--defsym NGH=0x0055");
    ASSERT_FALSE(disc.empty());
    DiscRun r = run_disc(home, disc, 30);
    ASSERT_EQ(r.process.status, 0) << r.process.output;
    EXPECT_NE(r.process.output.find("NeoGeo Game Index: 30\n"), std::string::npos)
        << r.process.output;
    EXPECT_EQ(r.process.output.find("error!!"), std::string::npos) << r.process.output;
    ASSERT_EQ(r.dump.w(REQUEST_COUNT), 4);
    EXPECT_EQ(r.dump.b(REQUESTS), 0);
    EXPECT_EQ(r.dump.b(REQUESTS + 3), 2);
    EXPECT_GT(r.dump.w(FRAMES), 20);
}

TEST_F(BiosDisc, ControllerBytesWithRepeatAndStartSelect) {
    const std::string disc = make_disc(home.path / "disc", "system");
    ASSERT_FALSE(disc.empty());
    // Right held 40 frames; Select, then Start, each tapped for two frames.
    DiscRun r = run_disc(home, disc, 120,
                         "0 none\n20 right\n60 none\n70 select\n72 none\n80 start\n82 none\n");
    ASSERT_EQ(r.process.status, 0) << r.process.output;
    const Dump& d = r.dump;
    auto entry = [&](int frame, int k) { return d.b(0x101000 + 8 * frame + k); };
    int first = -1;
    for (int f = 0; f < 120 && first < 0; ++f)
        if (entry(f, 1)) first = f;
    ASSERT_GT(first, 0) << "the stick never reached P1CURRENT";
    constexpr uint8_t RIGHT = 0x08;
    for (int f = first; f < first + 40; ++f) {
        SCOPED_TRACE(f - first);
        EXPECT_EQ(entry(f, 1), RIGHT);
        EXPECT_EQ(entry(f, 0), f == first ? 0 : RIGHT);  // previous
        EXPECT_EQ(entry(f, 2), f == first ? RIGHT : 0);  // change
        const int held = f - first;
        const bool repeat = held == 0 || (held >= 16 && (held - 16) % 8 == 0);
        EXPECT_EQ(entry(f, 3), repeat ? RIGHT : 0);  // repeat
    }
    EXPECT_EQ(entry(first + 40, 1), 0);
    EXPECT_EQ(entry(first + 40, 0), RIGHT);
    EXPECT_EQ(entry(first + 40, 3), 0);
    // Select (bit 1) then Start (bit 0) of player 1, each newly pressed once.
    int selects = 0, starts = 0;
    for (int f = 0; f < 119; ++f) {
        if (entry(f, 6) == 0x02) ++selects;
        if (entry(f, 6) == 0x01) ++starts;
        if (entry(f, 6)) {
            EXPECT_EQ(entry(f, 5), entry(f, 6)) << f;
        }
    }
    EXPECT_EQ(selects, 1);
    EXPECT_EQ(starts, 1);
    // Select in the demo called DEMO_END; Start called PLAYER_START for player 1.
    EXPECT_EQ(d.w(RESULTS + 6), 1);
    EXPECT_EQ(d.w(RESULTS + 2), 1);
    EXPECT_EQ(d.b(RESULTS + 4), 1);
}

TEST_F(BiosDisc, FixClearLsp1stAndEveryMessOutCommand) {
    const std::string disc = make_disc(home.path / "disc", "system");
    ASSERT_FALSE(disc.empty());
    DiscRun r = run_disc(home, disc, 30);
    ASSERT_EQ(r.process.status, 0) << r.process.output;
    const Dump& d = r.dump;
    // FIX_CLEAR over a map full of 0x1234: tile 0xFF, the edge columns 0x20.
    EXPECT_EQ(d.fix(0, 0), 0x0020);
    EXPECT_EQ(d.fix(0, 31), 0x0020);
    EXPECT_EQ(d.fix(39, 17), 0x0020);
    EXPECT_EQ(d.fix(1, 0), 0x00FF);
    EXPECT_EQ(d.fix(38, 31), 0x00FF);
    EXPECT_EQ(d.fix(30, 20), 0x00FF);
    EXPECT_EQ(d.b(0x10FCEF), 0xFF);
    // LSP_1st over sprite control blocks full of 0x5555.
    for (uint32_t s : {0u, 1u, 200u, 383u}) {
        EXPECT_EQ(d.vram(0x8000 + s), 0x0FFF) << s;
        EXPECT_EQ(d.vram(0x8200 + s), 0x0000) << s;
        EXPECT_EQ(d.vram(0x8400 + s), 0xBE00) << s;
    }
    EXPECT_EQ(d.vram(0x0000), 0x00FF);
    EXPECT_EQ(d.vram(0x0001), 0x0000);
    EXPECT_EQ(d.vram(0x003E), 0x00FF);
    EXPECT_EQ(d.vram(0x0040), 0x7777) << "only the first sprite's tiles";

    struct Cell {
        int column, row;
        uint16_t tile;
        const char* what;
    };
    const Cell cells[] = {
        {3, 2, 0x1041, "direct bytes under high byte 0x10"},
        {4, 2, 0x1042, "increment 0x20 along the row"},
        {5, 2, 0x1043, "end code not written"},
        {6, 3, 0x1058, "add to the address, data by pointer"},
        {7, 3, 0x1059, "data by pointer"},
        {8, 3, 0x105A, "continue after the pointer's data"},
        {9, 3, 0x00FF, "continue stops at its end code"},
        {10, 5, 0x2345, "words, by length"},
        {11, 5, 0x2346, "words, by length"},
        {12, 5, 0x00FF, "length reached"},
        {2, 7, 0x3031, "bytes by length"},
        {4, 7, 0x3033, "bytes by length"},
        {5, 7, 0x00FF, "bytes by length: the pad byte is not data"},
        {2, 9, 0x0111, "repeat, in a sub-list"},
        {4, 9, 0x0111, "repeat"},
        {5, 9, 0x0200, "repeat with increment, after the return"},
        {7, 9, 0x0202, "repeat with increment"},
        {8, 9, 0x00FF, "repeat count reached"},
        {2, 11, 0x0041, "8x16 top"},
        {2, 12, 0x0141, "8x16 bottom"},
        {3, 11, 0x0042, "8x16 top"},
        {3, 12, 0x0142, "8x16 bottom"},
        {20, 2, 0x0051, "an inline entry, the format carried over"},
        {20, 4, 0x00FF, "an unknown command ends its list"},
    };
    for (const Cell& c : cells)
        EXPECT_EQ(d.fix(c.column, c.row), c.tile) << c.what << " at " << c.column << "," << c.row;
    EXPECT_EQ(d.l(0x10FDBE), 0x10FF00u) << "the buffer is emptied after it ran";
}

}  // namespace

namespace {

TEST_F(BiosDisc, FileLoadCdAudioUploadAndCardRoundTrip) {
    const fs::path dir = home.path / "disc";
    const std::string disc = make_disc(dir, "services", "", "");
    ASSERT_FALSE(disc.empty());
    // A second file, loaded by the disc itself through BIOSF_LOADFILEX.
    write_text(dir / "DATA.PRG", "LOADED FROM DISC");
    DiscRun r = run_disc(home, disc, 30);
    ASSERT_EQ(r.process.status, 0) << r.process.output;
    const Dump& d = r.dump;
    std::string loaded;
    for (uint32_t i = 0; i < 16; ++i) loaded += static_cast<char>(d.b(0x100400 + i));
    EXPECT_EQ(loaded, "LOADED FROM DISC");
    EXPECT_NE(r.process.output.find("Loading File: DATA.PRG(16)\n"), std::string::npos);
    // BIOSF_CDDACMD with 0x0103: track 3, played once.
    EXPECT_NE(r.process.output.find("pl.trk.3\n"), std::string::npos) << r.process.output;
    EXPECT_EQ(d.b(0x10F6F6), 0x01);
    EXPECT_EQ(d.b(0x10F6F8), 0x03);
    // BIOSF_UPLOAD, zone 0: eight bytes, and the destination moved on.
    std::string uploaded;
    for (uint32_t i = 0; i < 8; ++i) uploaded += static_cast<char>(d.b(RESULTS + 0x60 + i));
    EXPECT_EQ(uploaded, "UPLOADED");
    EXPECT_EQ(d.l(RESULTS + 0x68), RESULTS + 0x68);

    // CARD's answers, in the disc's order.
    const uint8_t answers[] = {
        0x82,        // search on a new card (all zero): empty, nothing found
        0x00,        // format
        0x00, 0x00,  // save 0 and save 1
        0x00,        // search
        0x00,        // load
        0x00,        // title
        0x00,        // delete save 0
        0x82,        // load save 0: gone
        0x00,        // load save 1
        0x00, 0x00,  // the game's backup block, saved and loaded back
        0x84,        // larger than the card
        0x83,        // no such command
        0xEE,        // the disc got to its end
    };
    for (size_t i = 0; i < sizeof answers; ++i)
        EXPECT_EQ(d.b(RESULTS + static_cast<uint32_t>(i)), answers[i]) << "answer " << i;
    auto text = [&](uint32_t a) {
        std::string s;
        for (uint32_t i = 0; i < 16; ++i) s += static_cast<char>(d.b(a + i));
        return s;
    };
    EXPECT_EQ(d.w(RESULTS + 0x20), 0) << "search found save 0";
    EXPECT_EQ(text(RESULTS + 0x30), "BIOS TEST DISC  ") << "the title is the game's name";
    EXPECT_EQ(text(RESULTS + 0x40), "HIGH SCORE 12345");
    EXPECT_EQ(text(RESULTS + 0x50), "SECOND SAVE DATA") << "save 1 survived the delete before it";
    EXPECT_EQ(text(RESULTS + 0x70), "BACKUP BLOCK 16!");
    // CARD_ERROR after the missing save's answer, on the fix layer.
    auto row_text = [&](int column, int row, size_t length) {
        std::string s;
        for (size_t i = 0; i < length; ++i)
            s += static_cast<char>(d.fix(column + static_cast<int>(i), row) & 0xFF);
        return s;
    };
    EXPECT_EQ(row_text(6, 14, 19), "NO DATA ON THE CARD");
    // CREDIT_CHECK and CREDIT_DOWN leave the amounts asked for.
    EXPECT_EQ(d.l(RESULTS + 0x80), 0x01020304u);
    // Once the disc gave the vertical blank to the BIOS (SYSTEM_MODE bit 7
    // clear), SYSTEM_INT1 ran MESS_OUT and counted its frames.
    EXPECT_EQ(row_text(3, 20, 7), "BY INT1");
    // MESS_OUT skipped its buffer while busy, and ran it once it was not.
    EXPECT_EQ(d.l(RESULTS + 0x84), 0x10FF04u);
    EXPECT_EQ(row_text(3, 22, 5), "LATER");
    EXPECT_GT(d.l(0x10FE88), 10u);

    // At exit the card is in backup.bin: formatted, with the saves' data.
    const std::vector<uint8_t> card = read_file(home.path / "backup.bin");
    ASSERT_EQ(card.size(), 8192u);
    EXPECT_EQ(std::string(card.begin(), card.begin() + 15), "KELVO/2X CARD 1");
    const std::string all(card.begin(), card.end());
    EXPECT_NE(all.find("HIGH SCORE 12345"), std::string::npos);
    EXPECT_NE(all.find("SECOND SAVE DATA"), std::string::npos);

    // A card holding anything else is not this BIOS's: not formatted.
    write_file(home.path / "backup.bin", std::vector<uint8_t>(8192, 0x5A));
    DiscRun foreign = run_disc(home, disc, 30);
    ASSERT_EQ(foreign.process.status, 0) << foreign.process.output;
    EXPECT_EQ(foreign.dump.b(RESULTS), 0x81);
    EXPECT_EQ(foreign.dump.b(RESULTS + 1), 0x00) << "formatted when the disc asks";

    // The next start finds the high score on the card it left.
    const std::string again = make_disc(home.path / "again", "services", "--defsym CARD_ONLY=1");
    ASSERT_FALSE(again.empty());
    DiscRun second = run_disc(home, again, 30);
    ASSERT_EQ(second.process.status, 0) << second.process.output;
    EXPECT_EQ(second.dump.b(RESULTS), 0x00) << "search on the saved card";
    EXPECT_EQ(second.dump.w(RESULTS + 0x20), 0);
}

TEST_F(BiosDisc, AnIllegalInstructionIsShownOnTheErrorScreen) {
    const fs::path dir = home.path / "disc";
    const std::string disc = make_disc(dir, "crash");
    ASSERT_FALSE(disc.empty());
    const uint32_t crash = label(dir, "crash", "crash");
    ASSERT_NE(crash, 0u);
    DiscRun r = run_disc(home, disc, 30);
    ASSERT_EQ(r.process.status, 0) << r.process.output;
    const Dump& d = r.dump;
    // The fix map holds the BIOS's text, one character code a cell.
    auto row_text = [&](int column, int row, size_t length) {
        std::string s;
        for (size_t i = 0; i < length; ++i)
            s += static_cast<char>(d.fix(column + static_cast<int>(i), row) & 0xFF);
        return s;
    };
    char pc[16];
    std::snprintf(pc, sizeof pc, "%08X", crash);
    EXPECT_EQ(row_text(2, 4, 19), "ILLEGAL INSTRUCTION");
    EXPECT_EQ(row_text(2, 6, 11), std::string("PC ") + pc);
    EXPECT_EQ(row_text(15, 6, 7), "SR 2700");
    EXPECT_EQ(row_text(2, 9, 11), "D1 11111111");
    EXPECT_EQ(row_text(2, 15, 11), "D7 D7D7D7D7");
    EXPECT_EQ(row_text(15, 8, 11), "A0 00A0A0A0");
    EXPECT_EQ(row_text(15, 14, 11), "A6 00A6A6A6");
    EXPECT_EQ(row_text(15, 15, 11), "A7 0010F300");
    // The watchdog is kept quiet: the screen stays.
    EXPECT_EQ(r.process.output.find("watchdog"), std::string::npos);
}

TEST_F(BiosDisc, RunnerFailsAProgramThatEndsBeforeItsFirstFrame) {
    struct Case {
        const char* name;
        int status;
    };
    for (const Case& c : {Case{"exit_at_once", 1}, Case{"exit_later", 0}}) {
        SCOPED_TRACE(c.name);
        const fs::path dir = home.path / c.name;
        ASSERT_FALSE(make_disc(dir, c.name).empty());
        std::string upper = c.name;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        auto r = run_process({headless_runner_path(), "--home", home.path.string(), "--prg",
                              (dir / (upper + ".PRG")).string(), "--frames", "60", "--no-pacing"},
                             {});
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_NE(r.output.find("NEOGEO: Exit requested by software..."), std::string::npos);
        EXPECT_EQ(r.output.find("exited before its first frame was drawn") != std::string::npos,
                  c.status == 1)
            << r.output;
    }
}

}  // namespace
