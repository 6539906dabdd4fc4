/*
 * Checks how a path is recognised as a folder, a zip or a disc image, and how files are then found
 * and read through one interface. The source is global state: source_open picks the mode and
 * prints it, file_open selects a file by name and attempt number, file_read delivers it in pieces,
 * and file_close must come before another file can be opened. Most tests go through two helpers
 * that capture the printed text and read a whole file. Images and archives with special or damaged
 * content are built in scratch folders, and the fixture closes the source after each test.
 */
#include "cdrom/source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "machine/startup.h"
#include "support/cdrom_fixtures.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

struct SourceCase {
    const char* label;
    std::string path;  // relative to the fixture folder
    SourceMode mode;
    int layout;  // the "ISO mode" line, -1 for none
};

// Layout 1 is expected to report mode 0, because opening the image cannot tell the two apart; only
// a second attempt at a file switches over.
std::vector<SourceCase> every_source() {
    return {{"folder", "disc/IPL.TXT", SourceMode::Raw, -1},
            {"zip", "disc.zip", SourceMode::Zip, -1},
            {"iso layout 0", "disc.iso", SourceMode::Iso, 0},
            {"iso layout 1", "disc-1.img", SourceMode::Iso, 0},
            {"iso layout 2", "disc-2.img", SourceMode::Iso, 2},
            {"iso layout 3", "disc-3.img", SourceMode::Iso, 3},
            {"iso layout 4", "disc-4.img", SourceMode::Iso, 4}};
}

// Returns what source_open prints, which also keeps that text out of the test log.
std::string open_source(const std::string& path) {
    CaptureStdout();
    source_open(path.c_str());
    return GetCapturedStdout();
}

// A file that cannot be opened gives an empty vector, just like an empty file, so tests that need
// to tell them apart call file_open themselves.
std::vector<uint8_t> read_all(const char* name, int attempt = 0) {
    int32_t size = file_open(name, attempt);
    std::vector<uint8_t> out;
    if (size < 0) return out;
    // 1000 does not divide the 2048 bytes of a sector, so files of several sectors are read across
    // sector borders.
    uint8_t piece[1000];
    int32_t n;
    while ((n = file_read(piece, sizeof piece)) > 0) out.insert(out.end(), piece, piece + n);
    file_close();
    EXPECT_EQ(static_cast<int32_t>(out.size()), size) << name;
    return out;
}

class SourceTest : public testing::Test {
protected:
    void SetUp() override { cdrom_test_memory(); }
    void TearDown() override { source_close(); }
};

TEST_F(SourceTest, EverySourceKindIsProbedAndReportsItsMode) {
    const std::string dir = cdrom_fixture_dir();
    static const char* const names[] = {"Raw", "Zip", "ISO"};
    for (const auto& c : every_source()) {
        SCOPED_TRACE(c.label);
        std::string out = open_source(dir + "/" + c.path);
        EXPECT_EQ(source_mode(), c.mode);
        std::string expected;
        if (c.layout >= 0) expected += "ISO mode: " + std::to_string(c.layout) + "\n";
        // A folder source shows the folder with its final slash and without IPL.TXT; the others
        // show the path as given. game_path must hold the same text.
        std::string shown = c.mode == SourceMode::Raw ? dir + "/disc/" : dir + "/" + c.path;
        expected +=
            "Archive: " + shown + "\nArchive mode: " + names[static_cast<int>(c.mode)] + "\n";
        EXPECT_EQ(out, expected);
        EXPECT_EQ(std::string(game_path), shown);
    }
}

TEST_F(SourceTest, SplitReadsDeliverExactlyWhatIsAskedInEveryMode) {
    const std::string dir = cdrom_fixture_dir();
    const auto& title = cdrom_disc_file("TITLE_J.SYS");
    for (const auto& c : every_source()) {
        if (c.path == "disc-1.img") continue;  // its files need the layout-1 switch
        SCOPED_TRACE(c.label);
        open_source(dir + "/" + c.path);
        ASSERT_EQ(file_open("TITLE_J.SYS", 0), 7200);
        // The 16 spare bytes give the read at the end of the file a place to write if it delivered
        // anything. The two reads before it take 1440 + 5760 = 7200 bytes, the whole file.
        std::vector<uint8_t> got(7200 + 16, 0xCC);
        EXPECT_EQ(file_read(got.data(), 1440), 1440);
        EXPECT_EQ(file_read(got.data() + 1440, 5760), 5760);
        EXPECT_EQ(file_read(got.data() + 7200, 16), 0);  // the end of the file
        file_close();
        got.resize(7200);
        EXPECT_EQ(got, title);
        // Reading with no file open gives 0, the same answer as at the end of a file.
        EXPECT_EQ(file_read(got.data(), 16), 0);  // nothing open
    }
}

TEST_F(SourceTest, LayoutOneIsTakenOnlyOnTheSecondAttemptAndKept) {
    const std::string dir = cdrom_fixture_dir();
    open_source(dir + "/disc-1.img");
    // In layout 0 the file's data lies elsewhere.
    EXPECT_NE(read_all("PROG.PRG", 0), cdrom_disc_file("PROG.PRG"));
    // Attempt 1 switches the source itself, not just this file, which is why the next read
    // succeeds with attempt 0.
    EXPECT_EQ(read_all("PROG.PRG", 1), cdrom_disc_file("PROG.PRG"));
    EXPECT_EQ(read_all("CHR.SPR", 0), cdrom_disc_file("CHR.SPR"));  // layout 1 for good
}

TEST_F(SourceTest, SecondAttemptOnARawSectorImageIsAnEmptyFile) {
    const std::string dir = cdrom_fixture_dir();
    open_source(dir + "/disc-2.img");
    // The size 0 is a successful opening, so nothing is printed and the file is closed as usual.
    // Attempt 2 is a real failure, with -1 and a message.
    EXPECT_EQ(file_open("IPL.TXT", 1), 0);
    uint8_t b[16];
    EXPECT_EQ(file_read(b, 16), 0);
    file_close();
    EXPECT_EQ(read_all("IPL.TXT", 0), cdrom_disc_file("IPL.TXT"));
    CaptureStdout();
    EXPECT_EQ(file_open("IPL.TXT", 2), -1);
    EXPECT_EQ(GetCapturedStdout(), "Loading File Failed: IPL.TXT\n");
}

TEST_F(SourceTest, SyncPatternWithAnUnknownModeIsNoImage) {
    const std::string dir = cdrom_fixture_dir();
    auto image = cdrom_read_file(dir + "/disc-2.img");
    // Byte 15 is the mode byte of a raw CD sector, after 12 sync bytes and a 3-byte address. The
    // sync pattern stays intact, so only the mode is wrong.
    image[15] = 3;
    std::string scratch = cdrom_scratch_dir("sync-mode-3");
    cdrom_write_file(scratch + "/bad.img", image);
    std::string out = open_source(scratch + "/bad.img");
    EXPECT_EQ(source_mode(), SourceMode::Raw);
    // Reported as damaged before the folder is taken instead.
    EXPECT_EQ(out, "Damaged archive: " + scratch +
                       "/bad.img (a sector mode other than 1 and 2)\nArchive: " + scratch +
                       "/\nArchive mode: Raw\n");
}

// Each file has a different length, so the size returned tells which record matched.
TEST_F(SourceTest, IsoNamesMatchWholeWithoutCaseAndDropOnlyTheVersion) {
    std::vector<IsoRecord> root = {
        iso_file("IPL.TXT;1", bytes_of("A")),
        iso_file("IPL.TXT.BAK;1", bytes_of("BB")),
        iso_file("ABC.;1", bytes_of("CCC")),
        iso_file("README", bytes_of("DDDD")),
    };
    // A subdirectory tests paths of several components, with either kind of slash and with
    // repeated ones.
    IsoRecord sub;
    sub.name = bytes_of("SUB");
    sub.directory = true;
    sub.children = {iso_file("DEEP.BIN;1", bytes_of("EEEEE"))};
    root.push_back(sub);
    std::string scratch = cdrom_scratch_dir("iso-names");
    cdrom_write_file(scratch + "/names.iso", cdrom_make_iso(root));
    open_source(scratch + "/names.iso");
    ASSERT_EQ(source_mode(), SourceMode::Iso);

    struct {
        const char* name;
        int32_t size;
    } cases[] = {{"ipl.txt", 1},
                 {"IPL.TXT", 1},
                 {"IPL.TX", -1},
                 {"IPL.TXT.BAK", 2},
                 {"ABC", -1},
                 {"ABC.", 3},
                 {"readme", 4},
                 {"SUB/DEEP.BIN", 5},
                 {"sub\\deep.bin", 5},
                 {"/SUB//DEEP.BIN", 5},
                 {"SUB", -1},
                 {"IPL.TXT/X", -1},
                 {"SUB/../IPL.TXT", 1},
                 {"", 0},
                 {"///", 0}};
    // Only the ";1" is dropped, so "ABC." keeps its dot and "ABC" does not match it. A directory
    // cannot be opened as a file, nor a file used as a directory. A path without any component
    // gives 0 and prints nothing, unlike a name that is not found.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureStdout();
        EXPECT_EQ(file_open(c.name, 0), c.size);
        std::string out = GetCapturedStdout();
        EXPECT_EQ(out, c.size < 0 ? "Loading File Failed: " + std::string(c.name) + "\n" : "");
        file_close();
    }
    std::string deep;
    for (int i = 0; i < 31; ++i) deep += "SUB/";
    // The 31 directories and the file name make 32 components. The answer is 0, as for an empty
    // path, and not the -1 of a missing file.
    EXPECT_EQ(file_open((deep + "DEEP.BIN").c_str(), 0), 0);  // more than 30 components
    file_close();
}

TEST_F(SourceTest, BrokenByteOrderAndOddDirectorySizeAreReportedAndRead) {
    std::vector<IsoRecord> root = {iso_file("IPL.TXT;1", bytes_of("HELLO"))};
    std::string scratch = cdrom_scratch_dir("iso-broken");
    IsoOptions options;
    options.break_root_byte_order = true;
    // Directories fill whole sectors, so 100 is rounded up to 2048 and reading goes on.
    options.root_size_override = 100;
    cdrom_write_file(scratch + "/broken.iso", cdrom_make_iso(root, options));
    std::string out = open_source(scratch + "/broken.iso");
    EXPECT_EQ(source_mode(), SourceMode::Iso);
    // Only the text before "Archive:" is compared, as the rest holds the scratch path.
    EXPECT_EQ(out.substr(0, out.find("Archive:")),
              "ISO mode: 0\n"
              "from_733: broken byte order\n"
              "from_733: broken byte order\n"
              "bad size for ISO9660 directory (100d) should be (2048)!\n");
    EXPECT_EQ(read_all("IPL.TXT"), bytes_of("HELLO"));
}

// The offsets follow ISO 9660: the volume descriptor is in sector 16 and its root record starts at
// byte 156, with the extent at +2, the size at +10 and the flags at +25. Damage there makes the
// image fall back to Raw. Damage inside the root directory, in sector 18 of these images, leaves
// it an ISO whose lookups must still end.
TEST_F(SourceTest, DamagedImagesFailCleanly) {
    std::vector<IsoRecord> root = {iso_file("IPL.TXT;1", bytes_of("HELLO"))};
    const auto good = cdrom_make_iso(root);
    std::string scratch = cdrom_scratch_dir("iso-damaged");
    struct {
        const char* label;
        size_t at;
        std::vector<uint8_t> bytes;
        SourceMode mode;
    } cases[] = {
        {"root not a directory", 16 * 2048 + 156 + 25, {0}, SourceMode::Raw},
        {"root extent past the end",
         16 * 2048 + 156 + 2,
         {0xFF, 0xFF, 0xFF, 0x7F, 0x7F, 0xFF, 0xFF, 0xFF},
         SourceMode::Raw},
        {"root size of 4 GiB",
         16 * 2048 + 156 + 10,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         SourceMode::Raw},
        {"record length past the directory", 18 * 2048 + 2040, {200}, SourceMode::Iso},
        {"name length past the record", 18 * 2048 + 68 + 32, {250}, SourceMode::Iso},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case patches its own copy, so the damage does not add up.
        auto image = good;
        std::memcpy(image.data() + c.at, c.bytes.data(), c.bytes.size());
        cdrom_write_file(scratch + "/d.iso", image);
        open_source(scratch + "/d.iso");
        EXPECT_EQ(source_mode(), c.mode);
        if (c.mode == SourceMode::Iso) {
            CaptureStdout();
            // A name that matches nothing makes the search go on to the damaged record. In the
            // first such case the record begins at 2040 and claims 200 bytes, which would end at
            // 2240, past the 2048 of the directory.
            EXPECT_EQ(file_open("NOSUCH.TXT", 0), -1);
            GetCapturedStdout();
        }
        source_close();
    }
    // A truncated image is not an image.
    cdrom_write_file(scratch + "/short.iso", std::vector<uint8_t>(good.begin(), good.begin() + 10));
    open_source(scratch + "/short.iso");
    EXPECT_EQ(source_mode(), SourceMode::Raw);
}

TEST_F(SourceTest, FileExtentPastTheImageReadsWithoutFault) {
    std::vector<IsoRecord> root = {iso_file("IPL.TXT;1", bytes_of("HELLO"))};
    auto image = cdrom_make_iso(root);
    // The file's record is the third in the root directory (after . and ..).
    const size_t rec = 18 * 2048 + 34 + 34;
    // Makes sure the right record is patched: "IPL.TXT;1" has 9 characters, and the name length is
    // at byte 32 of a record.
    ASSERT_EQ(image[rec + 32], 9);
    // The extent is stored twice, little-endian and then big-endian, and both halves say sector
    // 0x100000. At 2048 bytes a sector that is 2 GiB into the image.
    const uint8_t far[] = {0x00, 0x00, 0x10, 0x00, 0x00, 0x10, 0x00, 0x00};
    std::memcpy(image.data() + rec + 2, far, 8);
    std::string scratch = cdrom_scratch_dir("iso-far-extent");
    cdrom_write_file(scratch + "/far.iso", image);
    open_source(scratch + "/far.iso");
    // The size comes from the directory record, so five bytes are still delivered; their values
    // are not checked.
    EXPECT_EQ(read_all("IPL.TXT").size(), 5u);
}

TEST_F(SourceTest, ZipMembersAreFoundByWholeNameWithoutCase) {
    const std::string dir = cdrom_fixture_dir();
    open_source(dir + "/disc.zip");
    EXPECT_EQ(read_all("PROG.PRG"), cdrom_disc_file("PROG.PRG"));  // stored as prog.prg
    CaptureStdout();
    EXPECT_EQ(file_open("PROG.PR", 0), -1);
    // An archive has no second layout to try, so attempt 1 fails even for a member that exists.
    EXPECT_EQ(file_open("PROG.PRG", 1), -1);
    EXPECT_EQ(GetCapturedStdout(), "Loading File Failed: PROG.PR\nLoading File Failed: PROG.PRG\n");
}

// "zip -r game.zip game" puts the files inside one top folder: they are read
// from it. Only one folder holding IPL.TXT, and no IPL.TXT at the top, make
// such an archive; anything else is read from its top as it is.
TEST_F(SourceTest, ZipFilesInsideOneTopFolderAreReadFromIt) {
    const std::string dir = cdrom_fixture_dir();
    // This archive holds the fixture files inside a folder, yet they are asked for by their plain
    // names.
    open_source(dir + "/nested.zip");
    EXPECT_EQ(source_mode(), SourceMode::Zip);
    EXPECT_EQ(read_all("IPL.TXT"), cdrom_disc_file("IPL.TXT"));
    EXPECT_EQ(read_all("prog.prg"), cdrom_disc_file("PROG.PRG"));

    const std::string scratch = cdrom_scratch_dir("zip-top-folders");
    const auto ipl = bytes_of("A.PRG,0,0\r\n");
    struct {
        const char* name;
        std::vector<DiscFile> files;
        const char* ipl_from;  // which IPL.TXT is read, "" for none
    } cases[] = {
        {"one", {{"kof/IPL.TXT", bytes_of("kof")}, {"kof/A.PRG", ipl}}, "kof"},
        {"top-wins", {{"IPL.TXT", bytes_of("top")}, {"kof/IPL.TXT", bytes_of("kof")}}, "top"},
        {"two", {{"a/IPL.TXT", bytes_of("a")}, {"b/IPL.TXT", bytes_of("b")}}, ""},
        {"deeper", {{"a/b/IPL.TXT", bytes_of("deep")}}, ""},
        // A folder beside the game's that holds no IPL.TXT (as a Mac's
        // archiver adds) changes nothing.
        {"beside", {{"kof/IPL.TXT", bytes_of("kof")}, {"__MACOSX/kof/._IPL.TXT", ipl}}, "kof"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = scratch + "/" + c.name;
        cdrom_write_folder(folder, c.files);
        const std::string zip = scratch + "/" + c.name + ".zip";
        // Zipping "." from inside the folder stores names relative to it, so the case's own folder
        // does not become a top folder. The archive is written beside the folder and not into it.
        ASSERT_EQ(cdrom_run("cd " + folder + " && zip -q -X -r " + zip + " ."), 0);
        open_source(zip);
        ASSERT_EQ(source_mode(), SourceMode::Zip);
        CaptureStdout();
        const auto got = read_all("IPL.TXT");
        GetCapturedStdout();
        // read_all gives nothing when the file cannot be opened, which matches the "" of the cases
        // without a usable folder. Two candidates are ambiguous and one that lies a level deeper
        // does not count, so neither is taken.
        EXPECT_EQ(std::string(got.begin(), got.end()), c.ipl_from);
    }
}

TEST_F(SourceTest, OnlyOneFileIsOpenAtATime) {
    const std::string dir = cdrom_fixture_dir();
    for (const char* path : {"disc/IPL.TXT", "disc.zip", "disc.iso"}) {
        SCOPED_TRACE(path);
        open_source(dir + "/" + path);
        ASSERT_EQ(file_open("DRV.Z80", 0), 1500);
        // The second opening does not fail: it ignores the new name and returns 1500 for DRV.Z80,
        // where PROG.PRG has 3000 bytes. A missing file_close therefore shows up as wrong data and
        // not as an error.
        EXPECT_EQ(file_open("PROG.PRG", 0), 1500);  // the open file's size
        file_close();
        EXPECT_EQ(file_open("PROG.PRG", 0), 3000);
        file_close();
    }
}

// The part after the last slash or backslash is cut off and a "/" is added, whatever separator
// came before. A name without a separator is kept whole as the folder. Only an existing folder,
// such as "/tmp", keeps its last part.
TEST_F(SourceTest, RawPathBecomesTheFolder) {
    struct {
        const char* given;
        const char* folder;
    } cases[] = {{"/mnt/sd/roms/kof/IPL.TXT", "/mnt/sd/roms/kof/"},
                 {"C:\\roms\\kof\\IPL.TXT", "C:\\roms\\kof/"},
                 {"IPL.TXT", "IPL.TXT/"},
                 // A folder that exists, named without its "/", is that folder.
                 {"/", "/"},
                 {"/tmp", "/tmp/"}};
    for (const auto& c : cases) {
        std::string out = open_source(c.given);
        EXPECT_EQ(std::string(game_path), c.folder);
        EXPECT_EQ(out, std::string("Archive: ") + c.folder + "\nArchive mode: Raw\n");
    }
}

TEST_F(SourceTest, RawNamesNeverLeaveTheGameFolder) {
    std::string scratch = cdrom_scratch_dir("raw-escape");
    cdrom_write_folder(scratch + "/game",
                       {{"IPL.TXT", bytes_of("x")}, {"SUB/IN.BIN", bytes_of("in")}});
    // The file really exists outside the game folder, so a -1 for it means the name was refused
    // and not that nothing was there.
    cdrom_write_file(scratch + "/SECRET.PRG", bytes_of("secret"));
    open_source(scratch + "/game/IPL.TXT");
    const std::vector<std::string> refused = {"../SECRET.PRG",
                                              "SUB/../../SECRET.PRG",
                                              "..",
                                              scratch + "/SECRET.PRG",
                                              "/etc/passwd",
                                              "SUB",
                                              ""};
    // A ".." is refused even behind a folder that exists, and absolute paths are refused too. The
    // empty name fails here, while in an ISO image it opens as an empty file.
    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        CaptureStdout();
        EXPECT_EQ(file_open(name.c_str(), 0), -1);
        EXPECT_EQ(GetCapturedStdout(), "Loading File Failed: " + name + "\n");
    }
    EXPECT_EQ(read_all("SUB/IN.BIN"), bytes_of("in"));
    EXPECT_EQ(read_all("SUB/./IN.BIN"), bytes_of("in"));
    // A name of 600 characters must fail like a missing file.
    std::string long_name(600, 'A');
    CaptureStdout();
    EXPECT_EQ(file_open(long_name.c_str(), 0), -1);
    GetCapturedStdout();
}

}  // namespace
