// The demo disc as users keep dumps: a CUE sheet with a BIN per track, and one
// BIN holding every track. Both boot and play track 2 from the image, and give
// the same pictures and sound as the folder form with the same track as a WAV
// file beside it. A track's pregap is never heard.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/mp3_fixtures.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

fs::path demo_disc() {
    return fs::path(KELVO_BINARY_DIR) / "demo/roms/demo";
}

int sh(const std::string& command) {
    return std::system(command.c_str());
}

// The left side of a 16-bit stereo WAV's data chunk (the runner writes a
// plain 44-byte header).
std::vector<int16_t> left_of(const std::vector<uint8_t>& wav) {
    std::vector<int16_t> left;
    for (size_t i = 44; i + 4 <= wav.size(); i += 4)
        left.push_back(static_cast<int16_t>(wav[i] | wav[i + 1] << 8));
    return left;
}

struct GameRun {
    ProcessResult result;
    std::vector<uint8_t> wav, picture;
};

class DemoCue : public testing::Test {
protected:
    TempDir home;
    fs::path roms;
    void SetUp() override {
        if (!fs::exists(demo_disc() / "DEMO.PRG")) GTEST_SKIP() << "the demo disc was not built";
        if (sh("command -v sox >/dev/null && command -v genisoimage >/dev/null") != 0)
            GTEST_SKIP() << "sox and genisoimage make the image";
        roms = home.path / "roms";
        fs::create_directories(roms / "bgm");
        const std::string r = roms.string();
        const std::string layout = std::string(KELVO_BINARY_DIR) + "/tools/iso-layout/iso-layout";
        // The data track in MODE1/2352 sectors; track 2 a 3 kHz tone of two
        // seconds (150 sectors), its pregap a second (75 sectors) of 500 Hz.
        ASSERT_EQ(sh("genisoimage -quiet -o " + r + "/data.iso " + demo_disc().string()), 0);
        ASSERT_EQ(sh(layout + " " + r + "/data.iso " + r + "/data.bin 2"), 0);
        const std::string raw = " -t raw -e signed-integer -b 16 -L ";
        ASSERT_EQ(
            sh("sox -V1 -n -r 44100 -c 2 -b 16 " + r + "/bgm/02.wav synth 2 sine 3000 vol 0.3"), 0);
        ASSERT_EQ(sh("sox -V1 " + r + "/bgm/02.wav" + raw + r + "/tone.raw"), 0);
        ASSERT_EQ(sh("sox -V1 -n -r 44100 -c 2" + raw + r + "/pregap.raw synth 1 sine 500 vol 0.3"),
                  0);
        ASSERT_EQ(sh("cat " + r + "/pregap.raw " + r + "/tone.raw > " + r + "/track02.bin"), 0);
        ASSERT_EQ(sh("cat " + r + "/data.bin " + r + "/pregap.raw " + r + "/tone.raw " + r +
                     "/pregap.raw > " + r + "/whole.bin"),
                  0);
        const uintmax_t data_sectors = fs::file_size(roms / "data.bin") / 2352;
        auto msf = [](uintmax_t sector) {
            char t[16];
            std::snprintf(t, sizeof t, "%02u:%02u:%02u", static_cast<unsigned>(sector / 4500),
                          static_cast<unsigned>(sector / 75 % 60),
                          static_cast<unsigned>(sector % 75));
            return std::string(t);
        };
        write_text(roms / "multi.cue",
                   "FILE \"data.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                   "FILE \"track02.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n"
                   "    INDEX 01 00:01:00\n");
        // Track 3's pregap follows track 2 in the file: it is not track 2's.
        write_text(roms / "single.cue",
                   "FILE \"whole.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                   "  TRACK 02 AUDIO\n    INDEX 00 " +
                       msf(data_sectors) + "\n    INDEX 01 " + msf(data_sectors + 75) +
                       "\n  TRACK 03 AUDIO\n    INDEX 00 " + msf(data_sectors + 225) +
                       "\n    INDEX 01 " + msf(data_sectors + 300) + "\n");
        fs::copy(demo_disc(), roms / "demo", fs::copy_options::recursive);
    }

    GameRun run(const std::string& game) {
        static int count = 0;
        const std::string tag = std::to_string(++count);
        const fs::path wav = home.path / ("sound" + tag + ".wav");
        const fs::path png = home.path / ("shot" + tag + ".png");
        // Each run from a fresh card: the demo shows what the card holds
        // (its high score), which the run before has written.
        fs::remove(home.path / "backup.bin");
        GameRun r;
        r.result = run_process(
            {std::string(KELVO_BINARY_DIR) + "/tools/headless/kelvo2x-headless", "--home",
             home.path.string(), "--game", game, "--frames", "300", "--screenshot",
             "200:" + png.string(), "--wav", wav.string(), "--no-pacing"},
            {});
        r.wav = read_file(wav);
        r.picture = read_file(png);
        return r;
    }
};

TEST_F(DemoCue, SheetsBootAndPlayTrackTwoLikeTheFolderForm) {
    const GameRun folder = run((roms / "demo").string() + "/");
    ASSERT_EQ(folder.result.status, 0) << folder.result.output;
    ASSERT_NE(folder.result.output.find("WAV File: "), std::string::npos) << folder.result.output;
    ASSERT_FALSE(folder.picture.empty());
    // The folder form's track does sound: the runs below are compared with it.
    const std::vector<int16_t> heard = left_of(folder.wav);
    ASSERT_GT(tone_magnitude(heard, 3000), 100 * tone_magnitude(heard, 500)) << "no track heard";

    for (const char* sheet : {"multi.cue", "single.cue"}) {
        SCOPED_TRACE(sheet);
        const GameRun r = run((roms / sheet).string());
        ASSERT_EQ(r.result.status, 0) << r.result.output;
        EXPECT_NE(r.result.output.find("Archive mode: ISO\n"), std::string::npos);
        EXPECT_NE(r.result.output.find("cdda play - disc image track 2\n"), std::string::npos)
            << r.result.output;
        EXPECT_TRUE(r.picture == folder.picture);
        // The same samples from the image as from the WAV: the pregaps
        // before and after track 2 are never played.
        EXPECT_EQ(r.wav.size(), folder.wav.size());
        EXPECT_TRUE(r.wav == folder.wav);
    }
}

}  // namespace
