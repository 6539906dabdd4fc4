// The demo started as the browser starts it: from inside its folder (the
// browser's folder is then roms/demo/), with its CD audio track in roms/bgm/
// as make demo lays it out. The track is found from the folder the game was
// chosen in, and its chord is heard.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "cdrom/source.h"
#include "common/memory.h"
#include "common/paths.h"
#include "sound/cdda.h"
#include "support/mp3_fixtures.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

fs::path demo_roms() {
    return fs::path(KELVO_BINARY_DIR) / "demo/roms";
}

class DemoTrackLookup : public testing::Test {
protected:
    std::string saved_roms_dir;
    std::string saved_game_path;
    void SetUp() override {
        if (!fs::exists(demo_roms() / "bgm/02.mp3") || !fs::exists(demo_roms() / "demo/IPL.TXT"))
            GTEST_SKIP() << "the demo and its track were not built (sox, lame)";
        saved_roms_dir = roms_dir;
        saved_game_path = game_path;
    }
    void TearDown() override {
        cdda_power_on();
        source_close();
        roms_dir = saved_roms_dir;
        std::snprintf(game_path, GAME_PATH_SIZE, "%s", saved_game_path.c_str());
    }
};

TEST_F(DemoTrackLookup, TheChordIsHeardWhenTheDemoIsStartedFromItsFolder) {
    // What the browser leaves when IPL.TXT is chosen in roms/demo/.
    roms_dir = (demo_roms() / "demo").string() + "/";
    const std::string chosen = roms_dir + "IPL.TXT";
    testing::internal::CaptureStdout();
    source_open(chosen.c_str());
    cdda_init();
    cdda_set_archive(source_mode() != SourceMode::Raw);
    cdda_execute(0, 0x02);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(out.find("MP3 File: " + (demo_roms() / "bgm/02.mp3").string() + "\n"),
              std::string::npos)
        << out;
    ASSERT_EQ(cdda_state_get().state, 1);
    // Past the fade-in: A minor, 220, 261.63 and 329.63 Hz, each well above
    // the notes between them.
    const Stereo s = fill_frames(3 * 22050);
    const std::vector<int16_t> middle(s.left.begin() + 22050, s.left.end());
    for (const double note : {220.0, 261.63, 329.63}) {
        SCOPED_TRACE(note);
        EXPECT_GT(tone_magnitude(middle, note), 10 * tone_magnitude(middle, note * 1.06));
        EXPECT_GT(tone_magnitude(middle, note), 200);
    }
}

TEST_F(DemoTrackLookup, TheBrowserStartsTheDemoWithItsTrack) {
    TempDir home;
    fs::copy(demo_roms(), home.path / "roms", fs::copy_options::recursive);
    // No kelvo.bin: the built-in BIOS. roms/ lists bgm/ and demo/: Down to demo/, A into it, A on
    // its IPL.TXT; the quit combination once the demo asked for its track.
    write_text(home.path / "buttons.txt",
               "0 none\n2 down\n3 none\n5 a\n6 none\n8 a\n9 none\n300 start select\n");
    const auto r =
        run_process({std::string(KELVO_BINARY_DIR) + "/tools/headless/kelvo2x-headless", "--home",
                     home.path.string(), "--buttons", (home.path / "buttons.txt").string()},
                    {});
    ASSERT_FALSE(r.timed_out) << r.output;
    const std::string roms = fs::canonical(home.path).string() + "/roms/";
    EXPECT_NE(r.output.find("Archive: " + roms + "demo/\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("cdda play - mp3 found\nMP3 File: " + roms + "bgm/02.mp3\n"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("cdda play - mp3 not found"), std::string::npos) << r.output;
}

}  // namespace
