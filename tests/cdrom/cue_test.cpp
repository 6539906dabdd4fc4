// CUE sheets: where each track lies in its BIN files, and every kind of bad
// sheet refused or its bad tracks left silent with a message.
#include "cdrom/cue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// What one track must come out as. Offset and length are in bytes within the track's own BIN file,
// and they are compared only when the track is usable.
struct Place {
    int number;
    bool audio;
    bool usable;
    uint64_t offset;
    uint64_t length;
};

// One sheet and its expected outcome. A sheet can parse and still hold unusable tracks: those keep
// their place in the list, so the track count matches the sheet.
struct SheetCase {
    const char* what;
    std::string sheet;
    bool parses;
    std::vector<Place> places;  // the tracks, in order (when it parses)
    const char* message;        // printed ("" for none expected)
};

// Bytes in a raw CD sector, which is also one frame of a sheet's minute:second:frame times. At 75
// frames a second, 00:00:20 is 20 * S and 00:01:70 is 145 * S.
constexpr uint64_t S = 2352;

// Builds a game folder of BIN files whose sizes are whole numbers of sectors, so that expected
// places can be written as sector counts. The contents are all zero, because only sizes and paths
// matter here.
class CueSheets : public testing::Test {
protected:
    TempDir dir;
    std::string folder;
    void SetUp() override {
        fs::create_directories(dir.path / "game/sub");
        // Resolved and ended with a slash, because the temporary directory may itself be reached
        // through a link. The same string is the prefix expected of a loaded track's path.
        folder = fs::canonical(dir.path / "game").string() + "/";
        write_file(dir.path / "game/one.bin", std::vector<uint8_t>(100 * S));
        write_file(dir.path / "game/data.bin", std::vector<uint8_t>(40 * S));
        write_file(dir.path / "game/data2048.bin", std::vector<uint8_t>(40 * 2048));
        write_file(dir.path / "game/audio.bin", std::vector<uint8_t>(30 * S));
        write_file(dir.path / "game/sub/audio.bin", std::vector<uint8_t>(20 * S));
        // Exists and is large enough, so a track naming it can fail only because of where it lies.
        write_file(dir.path / "outside.bin", std::vector<uint8_t>(30 * S));
        // The name lies inside the folder and the target outside, so only resolving the link tells
        // them apart.
        fs::create_symlink(dir.path / "outside.bin", dir.path / "game/link.bin");
        // Opening a FIFO for reading normally blocks until a writer comes, so a parser that opened
        // it like a plain file would hang the test.
        mkfifo((dir.path / "game/fifo.bin").c_str(), 0600);
    }
};

// A track starts at its INDEX 01 and ends where the next track of the same file begins, or at the
// file's end. In the first case track 2 runs from sector 20 to track 3's INDEX 00 at 50, giving 30
// sectors. PREGAP moves nothing, as it has no bytes in the file. Track 3 runs from 60 to the end
// at 100, giving 40.
TEST_F(CueSheets, TracksLieWhereTheSheetSays) {
    // An unusable track can still bound the one before it: the MODE2/2336 track at sector 20 ends
    // track 1 there. A start past the file's end does not, so with track 2 at 00:02:00, sector 150
    // of 100, track 1 gets all 100 sectors. In the overlap case tracks 2 and 3 both become
    // unusable, while track 1 still ends at 50.
    const SheetCase cases[] = {
        {"one file: data, audio with PREGAP, audio with INDEX 00",
         "FILE \"one.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
         "  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:20\n"
         "  TRACK 03 AUDIO\n    INDEX 00 00:00:50\n    INDEX 01 00:00:60\n",
         true,
         {{1, false, true, 0, 20 * S},
          {2, true, true, 20 * S, 30 * S},
          {3, true, true, 60 * S, 40 * S}},
         ""},
        {"a file a track, INDEX 00 inside the audio file",
         "FILE \"data.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
         "FILE \"audio.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 "
         "00:00:10\n"
         "FILE \"sub\\audio.bin\" BINARY\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n",
         true,
         {{1, false, true, 0, 40 * S}, {2, true, true, 10 * S, 20 * S}, {3, true, true, 0, 20 * S}},
         ""},
        {"MODE1/2048 data",
         "FILE \"data2048.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n",
         true,
         {{1, false, true, 0, 40 * 2048}},
         ""},
        {"MODE2/2352 data",
         "FILE \"data.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n",
         true,
         {{1, false, true, 0, 40 * S}},
         ""},
        {"a missing audio file",
         "FILE \"data.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
         "FILE \"gone.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
         true,
         {{1, false, true, 0, 40 * S}, {2, true, false, 0, 0}},
         "FILE \"gone.bin\" is missing"},
        {"a file outside the folder",
         "FILE \"data.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
         "FILE \"../outside.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
         true,
         {{1, false, true, 0, 40 * S}, {2, true, false, 0, 0}},
         "lies outside the game's folder"},
        {"a link out of the folder",
         "FILE \"data.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
         "FILE \"link.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
         true,
         {{1, false, true, 0, 40 * S}, {2, true, false, 0, 0}},
         "lies outside the game's folder"},
        {"an absolute path",
         "FILE \"data.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
         "FILE \"/etc/passwd\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
         true,
         {{1, false, true, 0, 40 * S}, {2, true, false, 0, 0}},
         "lies outside the game's folder"},
        {"a FIFO as the audio file",
         "FILE \"data.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
         "FILE \"fifo.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
         true,
         {{1, false, true, 0, 40 * S}, {2, true, false, 0, 0}},
         "cannot be read as a plain file"},
        {"a mode the console never reads",
         "FILE \"one.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
         "  TRACK 02 MODE2/2336\n    INDEX 01 00:00:20\n",
         true,
         {{1, false, true, 0, 20 * S}, {2, false, false, 0, 0}},
         "a mode this console never reads"},
        {"a time past the file's end",
         "FILE \"one.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
         "  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n",
         true,
         {{1, false, true, 0, 100 * S}, {2, true, false, 0, 0}},
         "starts past the end of its file"},
        {"a BIN shorter than the sheet says",
         "FILE \"one.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
         "  TRACK 02 AUDIO\n    INDEX 01 00:00:50\n  TRACK 03 AUDIO\n    INDEX 01 00:01:70\n",
         true,
         {{1, false, true, 0, 50 * S}, {2, true, true, 50 * S, 50 * S}, {3, true, false, 0, 0}},
         "shorter than the sheet says"},
        {"overlapping tracks",
         "FILE \"one.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
         "  TRACK 02 AUDIO\n    INDEX 01 00:00:50\n  TRACK 03 AUDIO\n    INDEX 01 00:00:30\n",
         true,
         {{1, false, true, 0, 50 * S}, {2, true, false, 0, 0}, {3, true, false, 0, 0}},
         "overlap"},
        {"a sheet of WAV files",
         "FILE \"data.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
         "FILE \"track02.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
         true,
         {{1, false, true, 0, 40 * S}, {2, true, false, 0, 0}},
         "is not a BIN file"},
        {"no data track",
         "FILE \"audio.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
         false,
         {},
         ""},
        {"not a sheet",
         "\x7f"
         "ELF garbage\n",
         false,
         {},
         ""},
        {"an empty file", "", false, {}, ""},
    };
    for (const SheetCase& c : cases) {
        SCOPED_TRACE(c.what);
        CueSheet sheet;
        // Starts empty, so a refused sheet passes only if cue_parse set a reason.
        const char* failure = "";
        // Messages about bad tracks go to standard output, apart from the reason for refusing a
        // whole sheet, which comes back in failure.
        testing::internal::CaptureStdout();
        const bool parsed = cue_parse(c.sheet.c_str(), folder, sheet, failure);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(parsed, c.parses) << failure;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        if (!parsed) {
            EXPECT_STRNE(failure, "");
            // A refused sheet has no tracks to compare; the loop goes on to the next case.
            continue;
        }
        // Asserted because the loop below indexes sheet.tracks by the expected count.
        ASSERT_EQ(sheet.tracks.size(), c.places.size());
        for (size_t i = 0; i < c.places.size(); ++i) {
            const Place& p = c.places[i];
            const CueTrack& t = sheet.tracks[i];
            SCOPED_TRACE(p.number);
            EXPECT_EQ(t.number, p.number);
            EXPECT_EQ(t.audio, p.audio);
            EXPECT_EQ(t.usable, p.usable);
            // An unusable track has no place to check, so the zeros in its row are not compared.
            if (!p.usable) continue;
            EXPECT_EQ(t.offset, p.offset);
            EXPECT_EQ(t.length, p.length);
        }
    }
}

// A CD has at most 99 tracks. The 3000 headers share a file that exists, and the exact reason
// shows that the count is what refuses the sheet.
TEST_F(CueSheets, ThousandsOfTracksAreRefusedAtOnce) {
    std::string text = "FILE \"one.bin\" BINARY\n";
    for (int i = 1; i <= 3000; ++i)
        text += "  TRACK " + std::to_string(i) + " AUDIO\n    INDEX 01 00:00:00\n";
    CueSheet sheet;
    const char* failure = "";
    EXPECT_FALSE(cue_parse(text.c_str(), folder, sheet, failure));
    EXPECT_STREQ(failure, "more tracks than a disc holds");
}

// cue_load checks the file itself before its text is parsed: first its kind, then its size. Each
// refusal must give its own reason, which also shows that the previous one was replaced.
TEST_F(CueSheets, ASheetIsReadOnlyAsAPlainFileOfBoundedSize) {
    CueSheet sheet;
    const char* failure = "";
    // With no writer on the FIFO, a blocking open would never return.
    mkfifo((dir.path / "game/fifo.cue").c_str(), 0600);
    EXPECT_FALSE(cue_load((dir.path / "game/fifo.cue").c_str(), sheet, failure));
    EXPECT_STREQ(failure, "not a plain file that can be read");
    // One byte over the limit. The spaces form no sheet either, so the expected reason shows that
    // size is judged before content.
    write_file(dir.path / "game/big.cue", std::vector<uint8_t>(CUE_BYTES_MAX + 1, ' '));
    EXPECT_FALSE(cue_load((dir.path / "game/big.cue").c_str(), sheet, failure));
    EXPECT_STREQ(failure, "larger than any CUE sheet");
    // Lines end in CR LF here, unlike the sheets above, and must be read the same way.
    write_text(dir.path / "game/ok.cue",
               "FILE \"data.bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n");
    // Asserted because the next line reads the first track.
    ASSERT_TRUE(cue_load((dir.path / "game/ok.cue").c_str(), sheet, failure)) << failure;
    // The sheet names only "data.bin"; the folder part is derived from the path of the sheet.
    EXPECT_EQ(sheet.tracks[0].path, folder + "data.bin");
}

}  // namespace
