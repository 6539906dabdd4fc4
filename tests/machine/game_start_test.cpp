/*
 * Writes small disc folders, runs game_start on them and checks the memory, globals and printed
 * text that result. Most tests go through the fixture's start(), which writes the files, points
 * game_path at their IPL.TXT and keeps the printed text in output for later searches. Memory and
 * globals outlive a single start, so SetUp prepares memory for each test, and the loops that start
 * several games prepare it again before each one.
 */
#include "machine/game_start.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cdrom/source.h"
#include "common/machine_values.h"
#include "machine/memory.h"
#include "machine/startup.h"
#include "memmap/address_map.h"
#include "support/cdrom_fixtures.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// A program of 0x400 bytes whose header carries the NGH number and a title
// pointer.
std::vector<uint8_t> program(uint16_t ngh, uint32_t title_pointer, const std::string& title) {
    std::vector<uint8_t> p(0x400, 0);
    // The number is stored high byte first, as the 68000 reads it: 0x069C becomes 06 at 0x108 and
    // 9C at 0x109.
    p[0x108] = static_cast<uint8_t>(ngh >> 8);
    p[0x109] = static_cast<uint8_t>(ngh);
    // The shifts run 24, 16, 8, 0, so a pointer of 0x1FFFF8 is stored as 00 1F FF F8 from 0x11A
    // on.
    for (int i = 0; i < 4; ++i) p[0x11A + i] = static_cast<uint8_t>(title_pointer >> (24 - 8 * i));
    // The text goes to 0x200 whatever title_pointer says; callers that point elsewhere pass an
    // empty title. The limit of 0x200 keeps the copy inside the 0x400 bytes.
    std::memcpy(p.data() + 0x200, title.data(), std::min<size_t>(title.size(), 0x200));
    return p;
}

class GameStartTest : public testing::Test {
protected:
    void SetUp() override { cdrom_test_memory(); }
    // gtest runs this after a failed ASSERT too, so the source is closed on that path as well.
    void TearDown() override { source_close(); }

    // Returns game_start's own result, 1 or 0 in these tests. The folder name comes from test, so
    // calls with the same name share one folder.
    int start(const std::string& test, const std::vector<DiscFile>& files) {
        std::string dir = cdrom_scratch_dir("game-start-" + test);
        cdrom_write_folder(dir, files);
        std::snprintf(game_path, sizeof game_path, "%s/IPL.TXT", dir.c_str());
        CaptureStdout();
        int result = game_start();
        output = GetCapturedStdout();
        return result;
    }
    std::string output;
};

TEST_F(GameStartTest, TheTableHas97GamesWithDistinctNumbers) {
    std::set<uint16_t> seen;
    size_t n = 0;
    // An entry with number 0 ends the table. It sits at position 97, after the 97 games, and is
    // the one named "default".
    while (game_table[n].ngh != 0) {
        EXPECT_TRUE(seen.insert(game_table[n].ngh).second) << game_table[n].name;
        ++n;
    }
    EXPECT_EQ(n, 97u);
    EXPECT_STREQ(game_table[97].name, "default");
    EXPECT_STREQ(game_table[36].name, "fatfury3");
    EXPECT_EQ(game_table[36].ngh, 0x69C);
}

TEST_F(GameStartTest, GamesAreIdentifiedByTheirNghNumber) {
    // The expected index is the table position plus one: fatfury3 is at position 36 and gives 37,
    // and strhoop, the last game, gives 97. Unlisted numbers give 99 and an empty name, and so
    // does 0, although the table's end entry carries that number.
    struct {
        uint16_t ngh;
        int32_t index;
        const char* name;
    } cases[] = {{0x0055, 30, "kof94"},   {0x0000, 99, ""},         {0x1234, 99, ""},
                 {0x0001, 1, "nam1975"},  {0x069C, 37, "fatfury3"}, {0x0069, 99, ""},
                 {0x0079, 97, "strhoop"}, {0x0243, 73, "lastbld2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ngh);
        cdrom_test_memory();
        ASSERT_EQ(start("ngh", {{"IPL.TXT", bytes_of("PROG.PRG,0,0\r\n")},
                                {"PROG.PRG", program(c.ngh, 0x200, "A GAME")}}),
                  1);
        EXPECT_EQ(game_ngh, c.ngh);
        EXPECT_EQ(game_index, c.index);
        EXPECT_STREQ(game_name, c.name);
        char expected[200];
        std::snprintf(expected, sizeof expected,
                      "NeoGeo NGH Number: 0x%04x\nNeoGeo Game Title: A GAME\n"
                      "NeoGeo Game Index: %d\nNeoGeo Game Name: %s\n",
                      c.ngh, c.index, c.name);
        EXPECT_NE(output.find(expected), std::string::npos) << output;
        // "Archive mode: Raw\n" is 18 characters long, so this demands that the second message
        // follows the first directly. If both were missing the two sides would still differ,
        // because npos + 18 wraps round to 17.
        EXPECT_EQ(output.find("Initialize everything.\n"), output.find("Archive mode: Raw\n") + 18);
    }
}

TEST_F(GameStartTest, TheWorkAreaAndBiosPointersAreInstalled) {
    ASSERT_EQ(start("work-area", {{"IPL.TXT", bytes_of("PROG.PRG,0,0\r\n")},
                                  {"PROG.PRG", program(0x55, 0x200, "X")}}),
              1);
    EXPECT_EQ(machine_running, 1);
    EXPECT_EQ(m68k_read8(0x10FD80), 0x82u);
    // Comparing the first and last bytes of the image, at 0x10F300 and 0x10FFFF, catches a copy
    // with a wrong start or a wrong length.
    EXPECT_EQ(m68k_read8(0x10F300), bios_work_area_image[0]);
    EXPECT_EQ(m68k_read8(0x10FFFF), bios_work_area_image[BIOS_WORK_AREA_SIZE - 1]);
    EXPECT_EQ(m68k_read32(0x11C808), 0xC0C760u);
    EXPECT_EQ(m68k_read32(0x11C80C), 0xC0C814u);
    EXPECT_EQ(m68k_read32(0x11C810), 0xC190E2u);
    EXPECT_EQ(m68k_read32(0x120002), 0xFFFFFFFFu);
    EXPECT_EQ(m68k_read8(0x10FDDC), 0u);  // the loader's busy byte is back to 0
}

TEST_F(GameStartTest, TitlesAreCutAtTheFirstUnprintableByteAndStayInProgramRam) {
    // The disc holds 80 letters followed by "MORE", and only the 80 are expected back, which pins
    // the longest title.
    std::string eighty(80, 'T');
    // The zero byte case gives its length, 7, because a plain literal would end at "ABC". "AB\x7F"
    // and "C" are separate literals since C would otherwise be read as another hex digit. Near the
    // end, the eight bytes of "ENDTITLE" fill 0x1FFFF8 to 0x1FFFFF, so reading must stop there
    // without a terminator; a pointer of 0x300000 gives an empty title.
    struct {
        const char* label;
        std::vector<DiscFile> files;
        std::string title;
    } cases[] = {
        {"zero byte",
         {{"IPL.TXT", bytes_of("PROG.PRG,0,0\r\n")},
          {"PROG.PRG", program(1, 0x200, std::string("ABC\0DEF", 7))}},
         "ABC"},
        {"control byte",
         {{"IPL.TXT", bytes_of("PROG.PRG,0,0\r\n")},
          {"PROG.PRG", program(1, 0x200,
                               "AB\x7F"
                               "C")}},
         "AB"},
        {"eighty",
         {{"IPL.TXT", bytes_of("PROG.PRG,0,0\r\n")},
          {"PROG.PRG", program(1, 0x200, eighty + "MORE")}},
         eighty},
        {"near the end",
         {{"IPL.TXT", bytes_of("PROG.PRG,0,0\r\nEND.PRG,0,1FFFF8\r\n")},
          {"PROG.PRG", program(1, 0x1FFFF8, "")},
          {"END.PRG", bytes_of("ENDTITLE")}},
         "ENDTITLE"},
        {"outside",
         {{"IPL.TXT", bytes_of("PROG.PRG,0,0\r\n")}, {"PROG.PRG", program(1, 0x300000, "")}},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        cdrom_test_memory();
        ASSERT_EQ(start("title", c.files), 1);
        EXPECT_EQ(std::string(game_title), c.title);
    }
}

TEST_F(GameStartTest, SamuraiSpiritsRpgIsSentIntoTheBiosRoutines) {
    ASSERT_EQ(start("ssrpg", {{"IPL.TXT", bytes_of("PROG.PRG,0,0\r\n")},
                              {"PROG.PRG", program(0x85, 0x200, "SOMETHING")}}),
              1);
    // Two 68000 jumps, each the opcode 0x4EF9 and a 32-bit target: to 0xC0DB60 at 0x132020 and to
    // 0xC0DB6A at 0x132026.
    const uint32_t words[] = {0x4EF9, 0x00C0, 0xDB60, 0x4EF9, 0x00C0, 0xDB6A};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(m68k_read16(0x132020 + 2 * i), words[i]) << i;
    // The program's header says "SOMETHING", so this title can't have come from the disc.
    EXPECT_STREQ(game_title, "SAMURAI SPIRITS RPG");
    EXPECT_EQ(game_index, 45);
    EXPECT_NE(output.find("NeoGeo Game Title: SAMURAI SPIRITS RPG\n"), std::string::npos);
}

TEST_F(GameStartTest, AMissingIplTxtStopsTheStart) {
    EXPECT_EQ(start("no-ipl", {{"PROG.PRG", program(0x55, 0x200, "X")}}), 0);
    EXPECT_NE(output.find("Error: Error while processing IPL.TXT.\n"), std::string::npos);
    // The number is printed only once the files are loaded, so its absence shows that the start
    // stopped earlier.
    EXPECT_EQ(output.find("NeoGeo NGH Number"), std::string::npos);
}

// A start that fails says why, in the words the user sees on the message
// screen and the command line; a path that does not exist is never replaced
// by the folder around it, even when that folder holds a game.
TEST_F(GameStartTest, AFailedStartSaysWhy) {
    // One tree serves all the cases: the top folder is a startable game, "empty" has no IPL.TXT,
    // and the one in "lost" names an absent file. Falling back from gone.zip to its parent would
    // therefore start the game and return 1.
    const std::string dir = cdrom_scratch_dir("game-start-why");
    cdrom_write_folder(dir, {{"IPL.TXT", bytes_of("PROG.PRG,0,0\r\n")},
                             {"PROG.PRG", program(0x55, 0x200, "X")},
                             {"empty/README", bytes_of("x")},
                             {"empty/junk.zip", bytes_of("not an archive")},
                             {"lost/IPL.TXT", bytes_of("GONE.PRG,0,0\r\n")}});
    struct {
        std::string path;
        const char* problem;
    } cases[] = {
        {dir + "/gone.zip", "Cannot start gone.zip: it does not exist."},
        {dir + "/empty/junk.zip",
         "Cannot start junk.zip: not a readable zip archive or ISO image."},
        {dir + "/empty/", "Cannot start empty: it holds no IPL.TXT."},
        {dir + "/empty/IPL.TXT", "Cannot start empty: it holds no IPL.TXT."},
        {dir + "/lost", "Cannot start lost: its IPL.TXT names no file it holds."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::snprintf(game_path, sizeof game_path, "%s", c.path.c_str());
        CaptureStdout();
        EXPECT_EQ(game_start(), 0);
        const std::string out = GetCapturedStdout();
        EXPECT_STREQ(game_start_problem, c.problem);
        EXPECT_NE(out.find(std::string(c.problem) + "\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("NeoGeo NGH Number"), std::string::npos) << out;
    }
    // The same tree does start when named itself, here with a trailing slash and no IPL.TXT in the
    // path.
    std::snprintf(game_path, sizeof game_path, "%s/", dir.c_str());
    CaptureStdout();
    EXPECT_EQ(game_start(), 1);
    GetCapturedStdout();
    // The text from the last failed case must be gone after a successful start.
    EXPECT_STREQ(game_start_problem, "");
}

}  // namespace
