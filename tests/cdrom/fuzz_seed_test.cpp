// The fuzz targets' seeds, fed to the same entry points the targets call, so
// that every normal test run goes through them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cdrom/untrusted_input.h"
#include "machine/untrusted_program.h"
#include "support/cdrom_fixtures.h"

namespace {

// Every seed must get past the first checks of its parser.
void feed_every_seed(const std::string& target, int (*feed)(const uint8_t*, size_t)) {
    const std::filesystem::path dir =
        std::filesystem::path(KELVO_SOURCE_DIR) / "tools/fuzz/corpus" / target;
    int fed = 0;
    testing::internal::CaptureStdout();
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        auto data = cdrom_read_file(entry.path().string());
        EXPECT_GT(feed(data.data(), data.size()), 0) << entry.path();
        ++fed;
    }
    testing::internal::GetCapturedStdout();
    EXPECT_GT(fed, 0) << dir;
}

TEST(FuzzSeeds, IsoImages) {
    feed_every_seed("iso", feed_iso_image);
}
TEST(FuzzSeeds, IplTexts) {
    feed_every_seed("ipl", feed_ipl_text);
}
TEST(FuzzSeeds, PatFiles) {
    feed_every_seed("pat", feed_pat_file);
}
TEST(FuzzSeeds, BiosRequests) {
    feed_every_seed("bios_request", feed_bios_request);
}
TEST(FuzzSeeds, M68000Programs) {
    feed_every_seed("m68000", feed_m68000_program);
}
TEST(FuzzSeeds, Z80Programs) {
    feed_every_seed("z80", feed_z80_program);
}

}  // namespace
