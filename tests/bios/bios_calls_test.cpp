// Entry points of the built-in BIOS called directly, in this process, where
// their effect is a machine state no disc can read back.
#include <gtest/gtest.h>

#include <cstring>

#include "common/memory.h"
#include "cpu/m68000/m68000.h"
#include "machine/builtin_bios.h"
#include "machine/main_cpu.h"
#include "memmap/address_map.h"
#include "support/m68k_fixture.h"
#include "video/palette.h"
#include "video/video.h"

namespace {

class BiosCalls : public testing::Test {
protected:
    void SetUp() override {
        if (builtin_bios_image_size == 0) GTEST_SKIP() << "this build has no built-in BIOS";
        m68k_fixture_memory();
        std::memcpy(mem.bios_rom, builtin_bios_image, builtin_bios_image_size);
        main_cpu_attach();
    }
    // Runs MOVE.L #d0, D0; JSR entry; BRA.S * from 0x1000.
    void call(uint32_t entry, uint32_t d0) {
        m68k_fixture_words(0, {0x0010, 0xF300, 0x0000, 0x1000});
        m68k_fixture_words(
            0x1000, {0x203C, static_cast<uint16_t>(d0 >> 16), static_cast<uint16_t>(d0), 0x4EB9,
                     static_cast<uint16_t>(entry >> 16), static_cast<uint16_t>(entry), 0x60FE});
        m68000_reset();
        main_cpu_run(4000);
        EXPECT_EQ(m68000_get_reg(16), 0x100Cu) << "the call returned";
    }
};

TEST_F(BiosCalls, VideoEnableSwitchesEachLayer) {
    for (uint32_t bits = 0; bits < 8; ++bits) {
        SCOPED_TRACE(bits);
        call(0xC00570, bits);
        EXPECT_EQ(fix_disabled, (bits & 1) ? 0 : 1);
        EXPECT_EQ(sprites_disabled, (bits & 2) ? 0 : 1);
        EXPECT_EQ(video_enabled, (bits & 4) ? 1 : 0);
        EXPECT_EQ(m68000_get_reg(0), bits) << "D0 is kept";
    }
}

// BIOSF_UPLOAD into the memories behind the upload window, and its
// destination left where the copy ended.
TEST_F(BiosCalls, UploadCopiesByZone) {
    constexpr uint32_t SOURCE = 0x102000;
    for (uint32_t i = 0; i < 64; ++i) m68k_write8(SOURCE + i, 0x40 + i);
    auto upload = [&](uint8_t zone, uint8_t bank, uint32_t dest, uint32_t size) {
        m68k_write32(0x10FEF8, SOURCE);
        m68k_write32(0x10FEF4, dest);
        m68k_write32(0x10FEFC, size);
        m68k_write8(0x10FEDA, zone);
        m68k_write8(0x10FEDB, bank);
        call(0xC00546, 0);
    };
    // Z80 bytes, one a window word.
    upload(3, 0, 0xE00000 + 2 * 0x300, 5);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(mem.z80_ram[0x300 + i], 0x40 + i);
    EXPECT_EQ(mem.z80_ram[0x305], 0);
    EXPECT_EQ(m68k_read32(0x10FEF4), 0xE00000u + 2 * 0x305);
    // Sample bytes, going on into the next bank at the window's end.
    upload(4, 0, 0xF00000 - 4, 6);
    EXPECT_EQ(mem.pcm_ram[0x7FFFE], 0x40);
    EXPECT_EQ(mem.pcm_ram[0x7FFFF], 0x41);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(mem.pcm_ram[0x80000 + i], 0x42 + i);
    EXPECT_EQ(m68k_read8(0x10FEDB), 1) << "the bank stepped";
    EXPECT_EQ(m68k_read32(0x10FEF4), 0xE00000u + 2 * 4);
    // Palette words.
    upload(6, 0, 0x400020, 4);
    EXPECT_EQ(palette_ram[0][0x10], 0x4041);
    EXPECT_EQ(palette_ram[0][0x11], 0x4243);
    // Program RAM longs.
    upload(0x10, 0, 0x103000, 8);
    EXPECT_EQ(m68k_read32(0x103000), 0x40414243u);
    EXPECT_EQ(m68k_read32(0x103004), 0x44454647u);
    EXPECT_EQ(m68k_read32(0x10FEF4), 0x103008u);
}

}  // namespace
