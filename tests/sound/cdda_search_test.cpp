// Where the track files are looked for, and what a missing one does.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sound/cdda.h"
#include "sound/cdda_fixture.h"
#include "support/mp3_fixtures.h"
#include "support/temp_dir.h"

namespace {

constexpr int RATE = 22050;

using CddaSearch = CddaTest;

// The path after "MP3 File: " in the output, relative to the browser's folder.
std::string opened(const std::string& out, const std::string& base) {
    const std::string key = "MP3 File: ";
    const size_t at = out.find(key);
    if (at == std::string::npos) return "";
    std::string path = out.substr(at + key.size(), out.find('\n', at) - at - key.size());
    if (path.rfind(base, 0) == 0) path.erase(0, base.size());
    return path;
}

struct OrderCase {
    std::vector<std::string> folders;  // where 05.mp3 is put
    std::string game;                  // game_path under the browser's folder
    int archive;
    std::string expected;  // the file opened
};

TEST_F(CddaSearch, FoldersAreSearchedInTheirOrder) {
    const std::vector<OrderCase> cases = {
        {{"", "kof/", "kelvo.mp3/", "mp3/", "bgm/"}, "kof.zip", 1, "05.mp3"},
        {{"kof/", "kelvo.mp3/", "mp3/", "bgm/"}, "kof.zip", 1, "kof/05.mp3"},
        {{"kof/", "kelvo.mp3/", "mp3/", "bgm/"}, "kof.iso", 1, "kof/05.mp3"},
        // A game in a folder has no archive folder.
        {{"kof/", "kelvo.mp3/", "mp3/", "bgm/"}, "kof/IPL.TXT", 0, "kelvo.mp3/05.mp3"},
        {{"mp3/", "bgm/"}, "kof.zip", 1, "mp3/05.mp3"},
        {{"bgm/"}, "kof.zip", 1, "bgm/05.mp3"},
        // Only the file name's last dot counts; a name without one gets "/".
        {{"my.games/kof/"}, "my.games/kof", 1, "my.games/kof/05.mp3"},
        {{"my.games/kof.v2/"}, "my.games/kof.v2.zip", 1, "my.games/kof.v2/05.mp3"},
    };
    for (const OrderCase& c : cases) {
        TempDir d;
        roms_dir = d.str();
        cdda_init();
        set_game_path(roms_dir + c.game);
        cdda_set_archive(c.archive);
        for (const std::string& f : c.folders) {
            std::filesystem::create_directories(d.path / f);
            std::filesystem::copy_file(mp3_fixture("tone44s.mp3"), d.path / f / "05.mp3");
        }
        const std::string out = execute(1, 0x05);
        EXPECT_EQ(opened(out, roms_dir), c.expected) << c.game << "\n" << out;
        EXPECT_EQ(cdda_state_get().state, 1) << c.game;
    }
}

TEST_F(CddaSearch, NameIsFoundAsAPartOfAnEntryInAnyCase) {
    put("tone44s.mp3", "Track 03.MP3", "bgm");
    put("tone44s.mp3", ".03.mp3");  // entries starting with "." are skipped
    put("tone44s.mp3", "04.mp3.txt", "mp3");
    const std::string out = execute(1, 0x03);
    EXPECT_EQ(out, "pl.trk.3\ncdda play - mp3 found\nMP3 File: " + roms_dir + "bgm/Track 03.MP3\n");
    EXPECT_NEAR(measure_tone(fill_frames(RATE * 5 / 2).left).hertz, 440.0, 2.2);
}

TEST(CddaFind, EntriesAreMatchedBySubstringWithoutCase) {
    TempDir d;
    write_text(d.path / "Bgm-07.Mp3", "x");
    write_text(d.path / ".07.mp3", "x");
    std::filesystem::create_directory(d.path / "sub");
    std::string found;
    EXPECT_EQ(find_file_containing("07.mp3", d.str(), found), 1);
    EXPECT_EQ(found, "Bgm-07.Mp3");
    EXPECT_EQ(find_file_containing("BGM", d.str(), found), 1);
    EXPECT_EQ(find_file_containing("08.mp3", d.str(), found), 0);
    EXPECT_EQ(find_file_containing("su", d.str(), found), 1);  // folders count as entries
    EXPECT_EQ(found, "sub");
    EXPECT_EQ(find_file_containing("07.mp3", d.str() + "absent/", found), 0);
}

TEST_F(CddaSearch, MissingTrackPlaysSilenceAndTheNextTrackStillPlays) {
    put("tone44s.mp3", "02.mp3");
    execute(0, 0x02);
    fill_frames(1000);
    EXPECT_EQ(execute(0, 0x04), "pl.trk.4\ncdda play - mp3 not found\n");
    EXPECT_EQ(cdda_state_get().state, 0);
    EXPECT_EQ(cdda_state_get().track, 4);
    EXPECT_EQ(cdda_state_get().position, 0u);
    EXPECT_EQ(peak_of(fill_frames(RATE).left), 0);
    // Pause and resume of the missing track leave it silent.
    execute(2, 0);
    execute(3, 0);
    EXPECT_EQ(peak_of(fill_frames(1000).left), 0);

    const std::string out = execute(1, 0x02);
    EXPECT_NE(out.find("cdda play - mp3 found\n"), std::string::npos) << out;
    EXPECT_NEAR(measure_tone(fill_frames(RATE * 5 / 2).left).hertz, 440.0, 2.2);
}

TEST_F(CddaSearch, TrackMissingEverywhereDoesNotDisableTheFolderSearch) {
    // No folder at all holds track 9; track 2 is found afterwards.
    EXPECT_EQ(execute(1, 0x09), "pl.trk.9\ncdda play - mp3 not found\n");
    put("tone44s.mp3", "02.mp3", "bgm");
    const std::string out = execute(1, 0x02);
    EXPECT_EQ(opened(out, roms_dir), "bgm/02.mp3") << out;
}

TEST_F(CddaSearch, MissingTrackIsRememberedUntilTheNextGame) {
    put("tone44s.mp3", "02.mp3");
    execute(1, 0x04);
    // Asked again every frame, it is not looked for again.
    put("tone44s.mp3", "04.mp3");
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(execute(1, 0x04), "pl.trk.4\ncdda play - mp3 not found\n");
    cdda_init();
    EXPECT_NE(execute(1, 0x04).find("cdda play - mp3 found\n"), std::string::npos);
}

TEST_F(CddaSearch, FolderOfTheFirstTrackIsKeptForTheGame) {
    put("tone44s.mp3", "02.mp3", "mp3");
    put("tone44s.mp3", "03.mp3");  // not in the game's folder
    EXPECT_EQ(opened(execute(1, 0x02), roms_dir), "mp3/02.mp3");
    EXPECT_EQ(execute(1, 0x03), "pl.trk.3\ncdda play - mp3 not found\n");
}

TEST_F(CddaSearch, EntryThatIsNoFileIsNotATrack) {
    std::filesystem::create_directories(dir.path / "06.mp3");
    const std::string out = execute(1, 0x06);
    EXPECT_EQ(out, "pl.trk.6\ncdda play - mp3 found\nMP3 File: " + roms_dir +
                       "06.mp3\ncdda play - mp3 not found\n");
    EXPECT_EQ(cdda_state_get().state, 0);
}

}  // namespace
