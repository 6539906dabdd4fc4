// One disc, every source kind and sector layout: the loaded machine is the
// same byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cdrom/loader.h"
#include "cdrom/source.h"
#include "common/machine_values.h"
#include "common/memory.h"
#include "support/cdrom_fixtures.h"
#include "video/palette.h"

namespace {

// Holds copies, not pointers, because the next load overwrites the same global memories.
struct Loaded {
    std::vector<uint8_t> prg, z80, fix, spr, pcm, palette;
    std::vector<std::string> names;
};

// Memory and palette are cleared first, so that nothing left by the previous source can hide a
// file that this one failed to load.
Loaded load_from(const std::string& path) {
    cdrom_test_memory();
    std::memset(palette_ram, 0, sizeof palette_ram);
    machine_running = 1;
    testing::internal::CaptureStdout();
    source_open(path.c_str());
    int ok = boot_load();
    std::string out = testing::internal::GetCapturedStdout();
    // A fatal assertion needs a function without a return value, so a failed load is only recorded
    // here and the comparison still runs.
    EXPECT_EQ(ok, 1) << out;
    source_close();
    Loaded l;
    l.prg.assign(mem.prg_ram, mem.prg_ram + PRG_RAM_SIZE);
    l.z80.assign(mem.z80_ram, mem.z80_ram + Z80_RAM_SIZE);
    l.fix.assign(mem.fix_ram, mem.fix_ram + FIX_RAM_SIZE);
    l.spr.assign(mem.spr_ram, mem.spr_ram + SPR_RAM_SIZE);
    l.pcm.assign(mem.pcm_ram, mem.pcm_ram + PCM_RAM_SIZE);
    auto* p = reinterpret_cast<const uint8_t*>(palette_ram);
    l.palette.assign(p, p + sizeof palette_ram);
    for (int i = 0; i < load_count; ++i) l.names.push_back(load_list[i].name);
    return l;
}

TEST(SameDisc, LoadsIdenticallyFromFolderZipAndEveryIsoLayout) {
    const std::string dir = cdrom_fixture_dir();
    const Loaded reference = load_from(dir + "/disc/IPL.TXT");
    ASSERT_EQ(reference.names.size(), 6u);
    // The reference did load something into every memory.
    const auto& pcm = cdrom_disc_file("SAMPLE.PCM");
    // Two loads that stored nothing would also be equal, so the reference has to show real PCM and
    // palette data.
    ASSERT_EQ(0, std::memcmp(reference.pcm.data() + 0x80000, pcm.data(), pcm.size()));
    ASSERT_NE(reference.palette[0] | reference.palette[1], 0);

    // disc-1.img is opened as layout 0 and reads correctly only after a second attempt at a file,
    // so this case also depends on boot_load making that attempt.
    for (const char* path : {"disc.zip", "disc.iso", "disc-1.img", "disc-2.img", "disc-3.img",
                             "disc-4.img", "disc-xorriso.iso"}) {
        SCOPED_TRACE(path);
        const Loaded l = load_from(dir + "/" + path);
        EXPECT_EQ(l.names, reference.names);
        // The memories are compared as plain truth values, so a mismatch reports the memory
        // concerned and not its contents.
        EXPECT_TRUE(l.prg == reference.prg);
        EXPECT_TRUE(l.z80 == reference.z80);
        EXPECT_TRUE(l.fix == reference.fix);
        EXPECT_TRUE(l.spr == reference.spr);
        EXPECT_TRUE(l.pcm == reference.pcm);
        EXPECT_TRUE(l.palette == reference.palette);
    }
}

}  // namespace
