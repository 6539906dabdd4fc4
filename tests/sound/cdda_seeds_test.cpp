// The track fuzz targets' seeds, fed to the entry points the targets call, so
// that every normal test run goes through them.
#include <gtest/gtest.h>

#include <filesystem>

#include "sound/cdda.h"
#include "sound/mp3.h"
#include "sound/track.h"
#include "support/temp_dir.h"

namespace {

// Feeds each seed file of the mp3, wav, flac and ogg folders to the decoder entry points and
// requires a result above zero for each. The player is powered on before and after, so that
// neither test depends on or leaves behind a track.
TEST(CddaSeeds, EverySeedDecodes) {
    const std::filesystem::path dir =
        std::filesystem::path(KELVO_SOURCE_DIR) / "tools/fuzz/corpus/mp3";
    int fed = 0;
    cdda_power_on();
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const auto data = read_file(entry.path());
        EXPECT_GT(feed_mp3_track(data.data(), data.size()), 0) << entry.path();
        ++fed;
    }
    // An empty folder would pass the loop without checking anything, so at least one file must
    // have been fed.
    EXPECT_GT(fed, 0) << dir;
    cdda_power_on();
}

TEST(CddaSeeds, EveryWavFlacAndOggSeedDecodes) {
    const std::pair<const char*, TrackFormat> targets[] = {
        {"wav", TrackFormat::Wav}, {"flac", TrackFormat::Flac}, {"ogg", TrackFormat::Ogg}};
    cdda_power_on();
    for (const auto& [folder, format] : targets) {
        const std::filesystem::path dir =
            std::filesystem::path(KELVO_SOURCE_DIR) / "tools/fuzz/corpus" / folder;
        // Counted per folder, so that one format's seeds cannot hide another's empty folder.
        int fed = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            const auto data = read_file(entry.path());
            EXPECT_GT(feed_track(format, data.data(), data.size()), 0) << entry.path();
            ++fed;
        }
        EXPECT_GT(fed, 0) << dir;
    }
    cdda_power_on();
}

}  // namespace
