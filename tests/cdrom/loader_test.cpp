/*
 * Checks the disc loader at three depths: the parser that turns IPL.TXT into the load list, the
 * storing of single pieces and PAT records in machine memory, and boot_load running over whole
 * folders. The parser and the boot tests leave their result in the global load_list and
 * load_count, while the piece tests fill entry 0 by hand and put their bytes in transfer_area.
 * Every boot test calls source_open before boot_load, and the fixture closes the source
 * afterwards. Memory is reset before each test, and again inside tests that store several times,
 * because many checks rely on untouched bytes being zero.
 */
#include "cdrom/loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cdrom/source.h"
#include "common/machine_values.h"
#include "common/memory.h"
#include "memmap/address_map.h"
#include "memmap/cd_controller.h"
#include "support/cdrom_fixtures.h"
#include "video/palette.h"
#include "video/tiles.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// ipl_parse takes the presence check as a plain function, which cannot carry state of its own, so
// the names that count as existing live here. SetUp empties the set before each test.
std::set<std::string> present;
bool listed_file_present(const char* name) {
    return present.count(name) != 0;
}

// Gives each test fresh machine memory, a running machine and an empty set of present files. The
// running flag matters because boot_load loads no listed file while it is 0.
class LoaderTest : public testing::Test {
protected:
    void SetUp() override {
        cdrom_test_memory();
        machine_running = 1;
        present.clear();
    }
    void TearDown() override { source_close(); }

    // Returns the number of entries parsed and keeps what was printed in parse_output. The entries
    // themselves are read from the global load_list, which the next call overwrites.
    int32_t parse(const std::string& text) {
        CaptureStdout();
        int32_t n = ipl_parse(text.data(), text.size(), listed_file_present);
        parse_output = GetCapturedStdout();
        return n;
    }
    std::string parse_output;
};

// Known extensions match in either case, but the A types need a capital first letter: "AAA" and a
// lone "A" are AType, while "aXX" is Other.
TEST_F(LoaderTest, FileTypeFollowsTheExtension) {
    struct {
        const char* ext;
        FileType type;
    } cases[] = {{"PRG", FileType::Prg},   {"prg", FileType::Prg},   {"FIX", FileType::Fix},
                 {"SPR", FileType::Spr},   {"z80", FileType::Z80},   {"PCM", FileType::Pcm},
                 {"PaT", FileType::Pat},   {"AAA", FileType::AType}, {"A", FileType::AType},
                 {"aXX", FileType::Other}, {"OBJ", FileType::Other}, {"", FileType::Other},
                 {"SYS", FileType::Other}};
    for (const auto& c : cases) EXPECT_EQ(file_type(c.ext), c.type) << c.ext;
}

TEST_F(LoaderTest, IplLinesGiveNameBankAddressAndType) {
    // The names are held in upper case and CHR is listed only as SPR. The lines "fix.fix" and
    // "CHR.OBJ" therefore pass only if the parser converts the name before it asks whether the
    // file exists.
    present = {"PROG.PRG", "BG.SPR", "FIX.FIX", "SAMPLE.PCM", "CHR.SPR", "X.PAT", "A.AXE"};
    struct {
        const char* line;
        const char* name;
        uint32_t bank;
        uint32_t address;
        FileType type;
    } cases[] = {
        {"PROG.PRG,0,0\r\n", "PROG.PRG", 0, 0, FileType::Prg},
        {"BG.SPR,1,100000\r\n", "BG.SPR", 1, 0x100000, FileType::Spr},
        {"fix.fix,0,8000\r\n", "FIX.FIX", 0, 0x8000, FileType::Fix},
        {"SAMPLE.PCM,5,0\r\n", "SAMPLE.PCM", 1, 0, FileType::Pcm},    // bank & 3
        {"PROG.PRG,0,1 0\r\n", "PROG.PRG", 0, 0x100, FileType::Prg},  // a stray digit 0
        {"PROG.PRG,0,aBcD\r\n", "PROG.PRG", 0, 0xABCD, FileType::Prg},
        {"PROG.PRG,,\r\n", "PROG.PRG", 0, 0, FileType::Prg},  // empty fields
        {"CHR.OBJ,0,0\r\n", "CHR.SPR", 0, 0, FileType::Spr},
        {"X.PAT,2,12\r\n", "X.PAT", 2, 0x12, FileType::Pat},
        {"A.AXE,0,400\r\n", "A.AXE", 0, 0x400, FileType::AType},
        {"PROG.PRG,0,10\n", "PROG.PRG", 0, 0x10, FileType::Prg},  // no CR
        {"PROG.PRG,1\r\n", "PROG.PRG", 1, 0, FileType::Prg},      // one comma
    };
    // Addresses are read as hexadecimal without a prefix, so "100000" gives 0x100000. In "1 0" the
    // blank counts as a digit 0, which makes 0x100. Bank 5 becomes 5 & 3 = 1, and a field that is
    // empty or left out is 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(parse(c.line), 1);
        EXPECT_STREQ(load_list[0].name, c.name);
        EXPECT_EQ(load_list[0].bank, c.bank);
        EXPECT_EQ(load_list[0].address, c.address);
        EXPECT_EQ(load_list[0].type, c.type);
    }
}

// The first line that cannot be used ends the list, and the entries before it stay valid. In the
// second case C.PRG is present but is not reached, because MISSING.PRG stands before it. Only an
// overlong line or a bad name prints a message here; the other endings are silent.
TEST_F(LoaderTest, IplParsingStopsWhereTheListEnds) {
    present = {"A.PRG", "B.PRG", "C.PRG"};
    struct {
        const char* text;
        int32_t count;
        const char* message;  // part of what is printed, or "" for nothing
    } cases[] = {
        {"A.PRG,0,0\r\nB.PRG,0,0\r\n\r\nC.PRG,0,0\r\n", 2, ""},
        {"A.PRG,0,0\r\nB.PRG,0,0\r\nMISSING.PRG,0,0\r\nC.PRG,0,0\r\n", 2, ""},
        {"A.PRG,0,0\r\nB.PRG,0,0", 1, ""},  // a last line without its line feed
        {"A.PRG,0,0\r\nB\r\nC.PRG,0,0\r\n", 1, ""},
        {"A.PRG,0,0\r\nA.PRG,0,00000000000000000000000\r\nB.PRG,0,0\r\n", 1, "longer than 31"},
        {"A.PRG,0,00000000000000000000\r\n", 1, ""},  // exactly 31 characters with the CR
        {"A.PRG,0,0\r\n,0,0\r\n", 1, "bad file name"},
        {"A.PRG,0,0\r\nABCDEFGHIJKL.PRG,0,0\r\n", 1, "bad file name"},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse(c.text), c.count);
        EXPECT_EQ(load_count, c.count);
        if (*c.message) {
            EXPECT_NE(parse_output.find(c.message), std::string::npos) << parse_output;
        } else {
            EXPECT_EQ(parse_output, "");
        }
    }
    std::string many;
    // The same name may be listed repeatedly. Of these 40 lines the first 32 are kept, and the
    // last of them has the text "31" as its address, which is read as 0x31.
    for (int i = 0; i < 40; ++i) many += "A.PRG,0," + std::to_string(i) + "\r\n";
    EXPECT_EQ(parse(many), 32);
    EXPECT_NE(parse_output.find("more than 32"), std::string::npos);
    EXPECT_EQ(load_list[31].address, 0x31u);
    // A zero byte ends the text.
    std::string with_nul = std::string("A.PRG,0,0\r\n") + '\0' + "B.PRG,0,0\r\n";
    EXPECT_EQ(parse(with_nul), 1);
}

// Stores bytes 0, 1, 2, ... as one piece of a file of the given type.
void store_counting(FileType type, uint32_t bank, uint32_t address, uint32_t offset, uint32_t n) {
    // store_chunk takes the type, bank and address from the list entry, so entry 0 is built by
    // hand and no IPL text is needed.
    load_count = 1;
    LoadEntry& e = load_list[0];
    std::memset(e.name, 0, sizeof e.name);
    std::strcpy(e.name, "T");
    e.type = type;
    e.bank = bank;
    e.address = address;
    // The values begin at 1, so a stored first byte differs from cleared memory. With 256 bytes
    // the last value wraps to 0.
    for (uint32_t i = 0; i < n; ++i) transfer_area[i] = static_cast<uint8_t>(i + 1);
    store_chunk(0, offset, n);
}

// Fix, Z80 and PCM addresses are halved, sprite addresses are not, and the offset within the file
// is added unhalved. A PCM bank is 0x80000 bytes and a sprite bank 0x100000. PCM bank 0, address
// 0x10, offset 100 lands at 8 + 100 = 108; sprite bank 1, address 0x100000 lands at 0x200000.
TEST_F(LoaderTest, ChunksLandAtTheirTypesDestination) {
    struct {
        FileType type;
        uint32_t bank, address, offset;
        uint8_t* const* memory;
        uint32_t at;  // where byte 0 of the piece lands
    } cases[] = {
        {FileType::Fix, 0, 0x8000, 0, &mem.fix_ram, 0x4000},
        {FileType::Fix, 0, 0, 64, &mem.fix_ram, 64},
        {FileType::Spr, 1, 0x100000, 0, &mem.spr_ram, 0x200000},
        {FileType::Spr, 3, 0, 2048, &mem.spr_ram, 0x300800},
        {FileType::Z80, 0, 0x200, 0, &mem.z80_ram, 0x100},
        {FileType::Pcm, 1, 0, 0, &mem.pcm_ram, 0x80000},
        {FileType::Pcm, 0, 0x10, 100, &mem.pcm_ram, 108},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        // Clearing the memory for every case is what gives the zero checks on both sides of the
        // piece their meaning.
        cdrom_test_memory();
        store_counting(c.type, c.bank, c.address, c.offset, 256);
        std::vector<uint8_t> expected(256);
        for (uint32_t i = 0; i < 256; ++i) expected[i] = static_cast<uint8_t>(i + 1);
        // Fix and sprite data are converted on the way into memory, so the expected bytes go
        // through the matching fixture helper first.
        if (c.type == FileType::Fix) expected = loaded_fix(expected);
        if (c.type == FileType::Spr) expected = loaded_sprites(expected);
        uint8_t* m = *c.memory;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), m + c.at));
        EXPECT_EQ(m[c.at - 1], 0);
        EXPECT_EQ(m[c.at + 256], 0);
    }
    // Program RAM keeps host words: the pair (1, 2) reads as 68000 bytes 1, 2.
    cdrom_test_memory();
    // Program addresses are not halved: 0x1000 + 2048 = 0x1800. The bytes 1 to 5 make the pairs
    // (1, 2) and (3, 4), each stored swapped, and the 5 has no partner.
    store_counting(FileType::Prg, 0, 0x1000, 2048, 5);
    EXPECT_EQ(mem.prg_ram[0x1800], 2);
    EXPECT_EQ(mem.prg_ram[0x1801], 1);
    EXPECT_EQ(mem.prg_ram[0x1803], 3);
    EXPECT_EQ(mem.prg_ram[0x1804], 0);  // an odd last byte is not copied
    // An A type goes to program RAM like a PRG file, while a piece of type Other is not stored
    // there.
    store_counting(FileType::AType, 0, 0x2000, 0, 2);
    EXPECT_EQ(mem.prg_ram[0x2001], 1);
    store_counting(FileType::Other, 0, 0x3000, 0, 2);
    EXPECT_EQ(mem.prg_ram[0x3001], 0);
}

// store_chunk returns false when a piece does not fit completely. The cases start just before the
// end of a memory, at or past it, or at an address and offset whose sum exceeds 32 bits. PCM bank
// 1 with address 0xFFFF0, for example, starts at 0x80000 + 0x7FFF8 = 0xFFFF8.
TEST_F(LoaderTest, ChunksNeverLeaveTheirMemory) {
    struct {
        FileType type;
        uint32_t bank, address, offset;
        uint8_t* const* memory;
        size_t size;
    } cases[] = {
        {FileType::Prg, 0, 0x1FFFFC, 0, &mem.prg_ram, PRG_RAM_SIZE},
        {FileType::Prg, 0, 0xFFFFFFFF, 0xFFFFF000, &mem.prg_ram, PRG_RAM_SIZE},
        {FileType::Fix, 0, 0x3FFF0, 0, &mem.fix_ram, FIX_RAM_SIZE},
        {FileType::Fix, 0, 0xFFFFFFFF, 0, &mem.fix_ram, FIX_RAM_SIZE},
        {FileType::Spr, 3, 0xFFF00, 0, &mem.spr_ram, SPR_RAM_SIZE},
        {FileType::Z80, 0, 0x1FFF0, 0, &mem.z80_ram, Z80_RAM_SIZE},
        {FileType::Pcm, 2, 0, 0, &mem.pcm_ram, PCM_RAM_SIZE},
        {FileType::Pcm, 1, 0xFFFF0, 0, &mem.pcm_ram, PCM_RAM_SIZE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        cdrom_test_memory();
        load_count = 1;
        // The fields of LoadEntry run name, address, bank, type, so address and bank stand the
        // other way round than in the table above.
        load_list[0] = LoadEntry{"T", c.address, c.bank, c.type};
        std::memset(transfer_area, 0xAB, TRANSFER_AREA_SIZE);
        uint32_t offset = c.offset;
        EXPECT_FALSE(store_chunk(0, offset, 2048));
        // What fits is stored up to the last byte.
        // (Sprite tiles are converted, so their bytes are not the file's.)
        if ((c.type != FileType::Pcm || c.bank != 2) && c.address != 0xFFFFFFFF &&
            c.type != FileType::Spr) {
            EXPECT_EQ((*c.memory)[c.size - 1], 0xAB);
        }
    }
}

TEST_F(LoaderTest, PatRecordsRewriteSampleAddresses) {
    // Writes the words to transfer_area in the file's big-endian order and returns their length in
    // bytes, which is the length pat_apply expects.
    auto put_words = [](std::vector<uint16_t> words) {
        for (size_t i = 0; i < words.size(); ++i) {
            transfer_area[2 * i] = static_cast<uint8_t>(words[i] >> 8);  // big-endian
            transfer_area[2 * i + 1] = static_cast<uint8_t>(words[i]);
        }
        return static_cast<uint32_t>(2 * words.size());
    };
    // A record is five words: a Z80 address, then two pairs of start and end. A zero word in place
    // of the next address ends the list. With base 0 the start 0x0200 is halved to 0x0100 and the
    // end 0x0400 becomes 0x0200 - 1 = 0x01FF, both stored low byte first.
    uint32_t n = put_words({0x1000, 0x0200, 0x0400, 0, 0, 0});
    pat_apply(transfer_area, n, 0, 0);
    EXPECT_EQ(std::vector<uint8_t>(mem.z80_ram + 0x1000, mem.z80_ram + 0x1006),
              (std::vector<uint8_t>{0x00, 0x01, 0xFF, 0x01, 0x00, 0x00}));
    EXPECT_EQ(transfer_area[0], 0x00);  // swapped in place
    EXPECT_EQ(transfer_area[1], 0x10);

    // The second pair, with base ((0x20000 + 0x100000) >> 8) = 0x1200; byte 4 untouched.
    cdrom_test_memory();
    mem.z80_ram[0x2004] = 0x77;
    // With base 0x1200 the first pair gives 0x1200 / 2 = 0x0900 and 0x1300 / 2 - 1 = 0x097F. The
    // second gives 0x1500 / 2 = 0x0A80 and 0x1700 / 2 - 1 = 0x0B7F, and it is written from byte 5
    // on.
    n = put_words({0x2000, 0x0000, 0x0100, 0x0300, 0x0500, 0});
    pat_apply(transfer_area, n, 0x20000, 1);
    EXPECT_EQ(std::vector<uint8_t>(mem.z80_ram + 0x2000, mem.z80_ram + 0x2009),
              (std::vector<uint8_t>{0x00, 0x09, 0x7F, 0x09, 0x77, 0x80, 0x0A, 0x7F, 0x0B}));

    // Records near the end of Z80 RAM, and records without an end word.
    cdrom_test_memory();
    // Twenty bytes are exactly two records, so the length has to stop the loop. The first record
    // would reach past 0xFFFF and loses what does not fit; the second has room for a single byte.
    n = put_words({0xFFFC, 0x0200, 0x0400, 0x0600, 0x0800, 0xFFFF, 1, 2, 3, 4});
    pat_apply(transfer_area, n, 0, 0);
    EXPECT_EQ(mem.z80_ram[0xFFFC], 0x00);
    EXPECT_EQ(mem.z80_ram[0xFFFD], 0x01);
    EXPECT_EQ(mem.z80_ram[0xFFFE], 0xFF);
    EXPECT_EQ(mem.z80_ram[0xFFFF], 0x00);                           // the second record's start
    for (int i = 0; i < 8; ++i) EXPECT_EQ(mem.z80_ram[i], 0) << i;  // nothing wraps round
    pat_apply(transfer_area, 9, 0, 0);                              // less than one record
}

TEST_F(LoaderTest, BootLoadFromAFolderStoresEveryFile) {
    const std::string dir = cdrom_fixture_dir();
    std::string path = dir + "/disc/IPL.TXT";
    CaptureStdout();
    source_open(path.c_str());
    ASSERT_EQ(boot_load(), 1);
    std::string out = GetCapturedStdout();
    EXPECT_NE(out.find("Loading File: PROG.PRG(3000)\n"
                       "Loading File: TILES.FIX(4096)\n"
                       "Loading File: CHR.SPR(5000)\n"
                       "Loading File: DRV.Z80(1500)\n"
                       "Loading File: SAMPLE.PCM(2500)\n"
                       "Loading File: SAMPLE.PAT(22)\n"),
              std::string::npos)
        << out;
    // The title picture is loaded as well but is not in IPL.TXT, so it does not count here.
    EXPECT_EQ(load_count, 6);
    EXPECT_EQ(load_finished, 1);

    // A 3000-byte program in two pieces, in program RAM's word order.
    const auto& prg = cdrom_disc_file("PROG.PRG");
    // The offsets 2046 to 2048 lie on both sides of the border between the two pieces. The index a
    // ^ 1 undoes the swap within each word.
    for (uint32_t a : {0u, 1u, 2046u, 2047u, 2048u, 2999u}) {
        EXPECT_EQ(mem.prg_ram[a ^ 1], prg[a]) << a;
    }
    EXPECT_EQ(mem.prg_ram[3000 ^ 1], 0);
    const auto fix = loaded_fix(cdrom_disc_file("TILES.FIX"));
    EXPECT_EQ(0, std::memcmp(mem.fix_ram + 0x4000, fix.data(), fix.size()));
    const auto spr = loaded_sprites(cdrom_disc_file("CHR.SPR"));
    EXPECT_EQ(0, std::memcmp(mem.spr_ram + 0x200000, spr.data(), spr.size()));
    const auto& z80 = cdrom_disc_file("DRV.Z80");
    // The driver fills only the first 1500 bytes, so the PAT record written at 0x1000 does not
    // disturb this comparison.
    EXPECT_EQ(0, std::memcmp(mem.z80_ram, z80.data(), z80.size()));
    const auto& pcm = cdrom_disc_file("SAMPLE.PCM");
    EXPECT_EQ(0, std::memcmp(mem.pcm_ram + 0x80000, pcm.data(), pcm.size()));
    // The PAT file (bank 1: base 0x1000): S1 = 0x900, E1 = 0xA00 - 1.
    EXPECT_EQ(mem.z80_ram[0x1000], 0x00);
    EXPECT_EQ(mem.z80_ram[0x1001], 0x09);
    EXPECT_EQ(mem.z80_ram[0x1002], 0xFF);
    EXPECT_EQ(mem.z80_ram[0x1003], 0x09);
    // The work bytes of the loading BIOS.
    EXPECT_EQ(mem.prg_ram[0x10FDDC ^ 1], 0);
}

TEST_F(LoaderTest, TitlePictureTakesPalettesAndLeavesSpriteRamClear) {
    // Every target is first given a value the load must change or leave alone. The colour table is
    // no identity mapping, so a palette word stored without the lookup would show. Bank 1 is
    // selected so that bank 0 can prove untouched, and all sprite tiles are marked used so that
    // clearing the marks is visible.
    const std::string dir = cdrom_fixture_dir();
    for (size_t i = 0; i < colour_table.size(); ++i)
        colour_table[i] = static_cast<uint16_t>(i ^ 0x5555);
    palette_bank = 1;
    std::memset(palette_ram, 0, sizeof palette_ram);
    sprite_tile_used.fill(1);
    std::string path = dir + "/disc/IPL.TXT";
    CaptureStdout();
    source_open(path.c_str());
    ASSERT_EQ(boot_load(), 1);
    GetCapturedStdout();
    const auto& title = cdrom_disc_file("TITLE_J.SYS");
    for (int i : {0, 1, 16, 719}) {
        // The picture file begins with 720 big-endian palette words, which are its first 1440
        // bytes. The raw word is kept in palette_ram, while the host colour is looked up without
        // the top bit.
        uint16_t w = static_cast<uint16_t>((title[2 * i] << 8) | title[2 * i + 1]);
        EXPECT_EQ(palette_ram[1][i], w) << i;
        EXPECT_EQ(host_palette[1][i], colour_table[w & 0x7FFF]) << i;
    }
    EXPECT_EQ(palette_ram[1][720], 0);
    EXPECT_EQ(palette_ram[0][0], 0);
    for (size_t t = 0; t < 64; ++t) EXPECT_EQ(sprite_tile_used[t], 0) << t;
    for (uint32_t a = 0; a < 5760; ++a) ASSERT_EQ(mem.spr_ram[a], 0) << a;
    // palette_bank is global and the fixture does not set it, so it is put back for the tests that
    // follow.
    palette_bank = 0;
}

TEST_F(LoaderTest, AFolderWithoutAnyUsableLineFailsAfterTheSecondOpening) {
    std::string scratch = cdrom_scratch_dir("no-usable-line");
    cdrom_write_folder(scratch, {{"IPL.TXT", bytes_of("NOSUCH.PRG,0,0\r\n")}});
    std::string path = scratch + "/IPL.TXT";
    source_open(path.c_str());
    CaptureStdout();
    EXPECT_EQ(boot_load(), 0);
    // The first line comes from the parser finding no listed file. The second is the failed second
    // attempt at opening IPL.TXT, after which boot_load returns 0.
    EXPECT_EQ(GetCapturedStdout(),
              "Loading File Failed: NOSUCH.PRG\nLoading File Failed: IPL.TXT\n");
}

TEST_F(LoaderTest, ADotDotNameInIplTxtCannotReadOutsideTheFolder) {
    std::string scratch = cdrom_scratch_dir("dotdot-ipl");
    cdrom_write_folder(scratch + "/game",
                       {{"IPL.TXT", bytes_of("OK.PRG,0,0\r\n../SECRET.PRG,0,100\r\n")},
                        {"OK.PRG", bytes_of("ok")}});
    cdrom_write_file(scratch + "/SECRET.PRG", bytes_of("secret"));
    std::string path = scratch + "/game/IPL.TXT";
    source_open(path.c_str());
    CaptureStdout();
    EXPECT_EQ(boot_load(), 1);
    std::string out = GetCapturedStdout();
    // The refused name counts as a missing file and ends the list, so OK.PRG before it is still
    // loaded. Its two bytes are stored swapped, which puts the 'k' at address 0.
    EXPECT_EQ(load_count, 1);
    EXPECT_NE(out.find("Loading File Failed: ../SECRET.PRG\n"), std::string::npos) << out;
    EXPECT_EQ(mem.prg_ram[0x100 ^ 1], 0);
    EXPECT_EQ(mem.prg_ram[0], 'k');
}

TEST_F(LoaderTest, AQuitDuringLoadingStopsAfterTheCurrentFile) {
    const std::string dir = cdrom_fixture_dir();
    std::string path = dir + "/disc/IPL.TXT";
    source_open(path.c_str());
    // The flag is cleared before loading starts, so IPL.TXT is still parsed but no listed file is
    // loaded. boot_load returns 1 all the same; only load_finished tells a stopped load from a
    // complete one.
    machine_running = 0;
    CaptureStdout();
    EXPECT_EQ(boot_load(), 1);
    std::string out = GetCapturedStdout();
    EXPECT_EQ(out.find("Loading File: "), std::string::npos);
    EXPECT_EQ(load_finished, 0);
    // This work byte is 1 while the load is unfinished; a complete load leaves 0 here.
    EXPECT_EQ(mem.prg_ram[0x10FDDC ^ 1], 1);
}

// Indexes below zero, at the count and past the array are all ignored. store_chunk answers true
// for such an index, unlike for a piece that does not fit.
TEST_F(LoaderTest, LoadEntryOutsideTheListDoesNothing) {
    load_count = 0;
    load_entry(0);
    load_entry(-1);
    load_entry(40);
    EXPECT_TRUE(store_chunk(-1, 0, 10));
}

}  // namespace

namespace {

// Writes through the 68000 address map and looks for the byte in the controller. The odd address
// 0xFF0003 is the low half of the 16-bit register at 0xFF0002, which is regs[1]. The register is
// cleared again so that the probe leaves no trace.
bool address_map_serves_cd_registers() {
    m68k_write8(0xFF0003, 0x5A);
    bool served = (cd_controller.regs[1] & 0xFF) == 0x5A;
    cd_controller.regs[1] = 0;
    return served;
}

TEST_F(LoaderTest, AZ80FileIsLoadedWithTheZ80HeldInReset) {
    if (!address_map_serves_cd_registers())
        GTEST_SKIP() << "the address map does not serve the CD registers yet";
    std::string scratch = cdrom_scratch_dir("z80-reset");
    cdrom_write_folder(scratch,
                       {{"IPL.TXT", bytes_of("DRV.Z80,0,0\r\n")}, {"DRV.Z80", bytes_of("z80")}});
    std::string path = scratch + "/IPL.TXT";
    source_open(path.c_str());
    CaptureStdout();
    ASSERT_EQ(boot_load(), 1);
    GetCapturedStdout();
    EXPECT_EQ(cd_controller.regs[0xC1] & 0xFF, 0xFF);  // released after the load
    // A Z80 file that cannot be opened leaves the Z80 in reset.
    std::strcpy(load_list[0].name, "GONE.Z80");
    CaptureStdout();
    // Entry 0 is still listed from the boot load, so only its name has to change. The reset comes
    // before the opening and the release only after a successful load, so the register keeps 0.
    load_entry(0);
    GetCapturedStdout();
    EXPECT_EQ(cd_controller.regs[0xC1] & 0xFF, 0);
}

}  // namespace
