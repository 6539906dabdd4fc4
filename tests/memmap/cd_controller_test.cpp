/*
 * Exercises the CD controller's register writes, their side effects and the memory transfers they
 * start. The helpers turn byte and word writes into calls of cd_reg_write; a transfer needs its
 * type byte in work RAM at 0x10FEDA and its addresses and count in the registers before 0x40 is
 * written to 0xFF0061. Results are then read from the destination buffers, through the address map
 * or from cd_controller. Several oversized transfers have no check after them: there the test only
 * requires that the call returns.
 */
#include "memmap/cd_controller.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/memory.h"
#include "memmap/address_map.h"
#include "support/cdrom_fixtures.h"
#include "video/palette.h"
#include "video/tiles.h"
#include "video/video.h"

namespace {

// The handler convention: a byte at an odd address travels in bits 7-0, at
// an even address in bits 15-8; a word keeps nothing.
void write_byte(uint32_t address, uint8_t value) {
    // The last argument marks the register bits to keep. Writing 0x40 to 0xFF0061 passes 0x0040
    // with 0xFF00 kept; writing it to 0xFF0060 passes 0x4000 with 0x00FF kept.
    if (address & 1) {
        cd_reg_write(address >> 1, value, 0xFF00);
    } else {
        cd_reg_write(address >> 1, static_cast<uint16_t>(value << 8), 0x00FF);
    }
}
void write_word(uint32_t address, uint16_t value) {
    cd_reg_write(address >> 1, value, 0);
}

// Loads address A, address B and the count, each as a high word and then a low word, without
// starting anything. Writing B selects copy mode (dma_mode 2), so a fill must write its value to
// 0xFF006C after this call.
void set_dma(uint32_t a, uint32_t b, uint32_t count) {
    write_word(0xFF0064, static_cast<uint16_t>(a >> 16));
    write_word(0xFF0066, static_cast<uint16_t>(a));
    write_word(0xFF0068, static_cast<uint16_t>(b >> 16));
    write_word(0xFF006A, static_cast<uint16_t>(b));
    write_word(0xFF0070, static_cast<uint16_t>(count >> 16));
    write_word(0xFF0072, static_cast<uint16_t>(count));
}

// Source bytes in 68000 order at a.
void fill_source(uint32_t a, uint32_t n, uint8_t seed) {
    // Neighbouring bytes differ by 7, so a swapped, shifted or repeated byte shows up in the
    // comparison. Sums above 255 wrap in the cast.
    for (uint32_t i = 0; i < n; ++i) m68k_write8(a + i, static_cast<uint8_t>(seed + i * 7));
}

class CdControllerTest : public testing::Test {
protected:
    void SetUp() override {
        cdrom_test_memory();
        // The registers and the guard offset are cleared by hand beside the reset, so no test
        // depends on the reset doing it.
        cd_controller.regs.fill(0);
        cd_controller_reset();
        cd_controller.z80_guard_offset = 0;
    }
};

TEST_F(CdControllerTest, OnlyTheWholeValue0x40StartsTheDma) {
    fill_source(0x100000, 8, 1);
    m68k_write8(0x10FEDA, 0);  // type 0: program RAM to program RAM
    // The count is in words: 4 moves 8 bytes, so the word at 0x101008 has to stay 0.
    set_dma(0x100000, 0x101000, 4);
    EXPECT_EQ(cd_controller.dma_mode, 2);
    write_byte(0xFF0060, 0x40);  // data 0x4000
    EXPECT_EQ(m68k_read16(0x101000), 0u);
    EXPECT_EQ(cd_controller.regs[0x30], 0x4000);
    // The register still holds 0x4000 in its high byte and merges to 0x4040, yet the transfer
    // starts: the written data is what counts, not the merged register.
    write_byte(0xFF0061, 0x40);
    EXPECT_EQ(m68k_read16(0x101000), m68k_read16(0x100000));
    EXPECT_EQ(m68k_read16(0x101006), m68k_read16(0x100006));
    EXPECT_EQ(m68k_read16(0x101008), 0u);
    EXPECT_EQ(cd_controller.regs[0x30] & 0xFF, 0x40);  // read back through the window
    EXPECT_EQ(cd_controller.dma_type, 0);

    // Wipes the destination, so that the second start, this time by a word write, has to fill it
    // again.
    std::memset(mem.prg_ram + 0x101000, 0, 8);
    write_word(0xFF0060, 0x0040);
    EXPECT_EQ(m68k_read16(0x101006), m68k_read16(0x100006));
    // The registers keep their values; 0 clears the transfer.
    EXPECT_EQ(cd_controller.dma_count, 4u);
    write_byte(0xFF0061, 0);
    EXPECT_EQ(cd_controller.dma_mode, 0);
    EXPECT_EQ(cd_controller.dma_count, 0u);
    EXPECT_EQ(cd_controller.dma_address_a, 0u);
    EXPECT_EQ(cd_controller.dma_address_b, 0u);
}

TEST_F(CdControllerTest, WritesBelowTheRegisterWindowAreIgnored) {
    // The low address bits equal those of the start register 0xFF0061, so a handler that looked
    // only at them would store the value.
    cd_reg_write(0xF00061 >> 1, 0x40, 0xFF00);
    cd_reg_write(0xFEFF88 >> 1, 0x12, 0);
    EXPECT_EQ(cd_controller.regs[0x30], 0);
    EXPECT_EQ(cd_controller.regs[0x88 >> 1], 0);
    // The window repeats through the 64 KiB.
    write_byte(0xFF0311, 7);
    // 0xFF0311 is 0x200 above 0xFF0111, the sprite switch, which is register 0x88.
    EXPECT_EQ(cd_controller.regs[0x88], 7);
    EXPECT_EQ(sprites_disabled, 7);
}

// Probes whether a write at 0x400002 reaches entry 1 of the current bank. The entry is zeroed
// first so that an old 0x1234 cannot pass for success, and it is left at 0.
bool address_map_serves_palette() {
    palette_ram[palette_bank][1] = 0;
    m68k_write16(0x400002, 0x1234);
    bool served = palette_ram[palette_bank][1] == 0x1234;
    palette_ram[palette_bank][1] = 0;
    return served;
}

TEST_F(CdControllerTest, FillsWritePaletteRamOnly) {
    fill_source(0x100000, 64, 3);
    std::vector<uint8_t> before(mem.prg_ram + 0x100000, mem.prg_ram + 0x100040);
    write_word(0xFF006C, 0x8000);
    set_dma(0x100000, 0, 32);
    write_byte(0xFF0069, 0);       // a B-address write would make it a copy...
    write_word(0xFF006C, 0x8000);  // ...the fill value makes it a fill again
    EXPECT_EQ(cd_controller.dma_mode, 1);
    write_byte(0xFF0061, 0x40);
    // Address A lies in program RAM, which is no target for a fill, so the type becomes 15 and the
    // source bytes stay unchanged.
    EXPECT_EQ(cd_controller.dma_type, 15);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), mem.prg_ram + 0x100000));

    if (!address_map_serves_palette())
        GTEST_SKIP() << "the address map does not serve palette RAM yet";
    std::memset(palette_ram, 0, sizeof palette_ram);
    // Only A and the count are rewritten. B is left alone because writing it would switch the mode
    // from fill to copy.
    write_word(0xFF0064, 0x0040);
    write_word(0xFF0066, 0x0000);
    write_word(0xFF0070, 0);
    // 4096 words cover one whole palette bank.
    write_word(0xFF0072, 4096);
    write_byte(0xFF0061, 0x40);
    EXPECT_EQ(cd_controller.dma_type, 6);
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(palette_ram[palette_bank][i], 0x8000) << i;
    // A fill runs no further than the end of palette RAM.
    write_word(0xFF0064, 0x004F);
    // A is now 0x4FFFFE, the last word of the palette window. Only the high half of the count
    // changes next, so with the 4096 left in the low half it becomes 0xFFFF1000.
    write_word(0xFF0066, 0xFFFE);
    write_word(0xFF0070, 0xFFFF);
    write_byte(0xFF0061, 0x40);
}

TEST_F(CdControllerTest, FixCopyStoresTilesIn68000ByteOrderAndConvertsThem) {
    fill_source(0x100000, 64, 5);
    // 0x31 & 0x0F is 1, the fix copy.
    m68k_write8(0x10FEDA, 0x31);  // the low four bits choose the type
    set_dma(0x100000, 0xE00000, 16);
    write_byte(0xFF0061, 0x40);
    EXPECT_EQ(cd_controller.dma_type, 1);
    // What the conversion makes of the same 32 bytes.
    std::vector<uint8_t> expected(64, 0);
    for (uint32_t i = 0; i < 32; ++i) expected[i] = static_cast<uint8_t>(5 + i * 7);
    // The conversion works in place on the raw bytes, so the expected tile comes from the same
    // routine, run on a separate buffer.
    convert_fix_tiles(expected.data(), 0, 32);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), mem.fix_ram));

    // At the end of fix RAM the copy stops at its last byte.
    set_dma(0x100000, 0xE00000 + 2 * (FIX_RAM_SIZE - 32), 0x7FFFFFFF);
    write_byte(0xFF0061, 0x40);
}

TEST_F(CdControllerTest, SpriteCopyUsesTheBanksAndSetsTheUploadBank) {
    fill_source(0x100000, 256, 9);
    m68k_write8(0x10FEDA, 2);
    // The byte at 0x10FEDB is the sprite bank: bank 1 plus window offset 0x100 gives 0x100100 in
    // sprite RAM.
    m68k_write8(0x10FEDB, 1);
    m68k_write32(0x10FEFC, 0x200000);
    set_dma(0x100000, 0xE00100, 64);
    write_byte(0xFF0061, 0x40);
    std::vector<uint8_t> expected(128);
    for (uint32_t i = 0; i < 128; ++i) expected[i] = static_cast<uint8_t>(9 + i * 7);
    convert_sprite_tiles(expected.data(), 0, 128);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), mem.spr_ram + 0x100100));
    EXPECT_EQ(cd_controller.upload_bank[0], 3);  // (0x100100 + 0x200000) >> 20

    // Past the end of sprite RAM nothing is written out of bounds.
    m68k_write8(0x10FEDB, 3);
    // Bank 3 with offset 0xFFF80 is 0x3FFF80, which leaves 128 bytes before the end of the 4 MiB.
    set_dma(0x1FFF00, 0xEFFF80, 0xFFFFFFFF);
    write_byte(0xFF0061, 0x40);
}

TEST_F(CdControllerTest, Z80AndWordCopies) {
    fill_source(0x100000, 16, 11);
    m68k_write8(0x10FEDA, 3);
    // Window offset 0x20 is Z80 address 0x10, as each byte takes one word of the window. The
    // source is packed, so 4 words give 8 consecutive Z80 bytes.
    set_dma(0x100000, 0xE00020, 4);
    write_byte(0xFF0061, 0x40);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(mem.z80_ram[0x10 + i], 11 + i * 7) << i;
    EXPECT_EQ(mem.z80_ram[0x18], 0);

    // Type 6 moves cd_controller.dma_count words through the address map.
    m68k_write8(0x10FEDA, 6);
    set_dma(0x100000, 0x102000, 4);
    write_byte(0xFF0061, 0x40);
    for (uint32_t i = 0; i < 8; i += 2)
        EXPECT_EQ(m68k_read16(0x102000 + i), m68k_read16(0x100000 + i));
    EXPECT_EQ(m68k_read16(0x102008), 0u);

    // Other types move nothing.
    m68k_write8(0x10FEDA, 7);
    set_dma(0x100000, 0x103000, 4);
    write_byte(0xFF0061, 0x40);
    EXPECT_EQ(m68k_read16(0x103000), 0u);
}

TEST_F(CdControllerTest, CopiesStayInsideTheirBuffers) {
    // Ranges that run past the end of program RAM, Z80 RAM or both.
    struct {
        // Besides plain overruns, the cases include a source whose end wraps past 32 bits
        // (0xFFFFFFF0 plus 32 bytes), destinations below the upload window, and a source outside
        // program RAM.
        uint8_t type;
        uint32_t a, b, count;
    } cases[] = {{0, 0x1FFFF0, 0x100000, 0xFFFFFFFF},
                 {0, 0x100000, 0x1FFFF0, 0xFFFFFFFF},
                 {0, 0xFFFFFFF0, 0, 16},
                 {3, 0x100000, 0xE1FFF0, 0xFFFF},
                 {3, 0x100000, 0x100000, 16},
                 {1, 0x100000, 0x100000, 16},
                 {2, 0x300000, 0xE00000, 16}};
    for (const auto& c : cases) {
        m68k_write8(0x10FEDA, c.type);
        set_dma(c.a, c.b, c.count);
        write_byte(0xFF0061, 0x40);
    }
    // Program RAM to program RAM keeps what fits: 16 bytes.
    cdrom_test_memory();
    // Memory is fresh again, so what the cases above wrote cannot disturb the checks. Only 16
    // bytes lie between 0x1FFFF0 and the end of program RAM: the last is 1 + 15 x 7 = 106, and the
    // byte after the copy stays 0.
    fill_source(0x1FFFF0, 16, 1);
    m68k_write8(0x10FEDA, 0);
    set_dma(0x1FFFF0, 0x100000, 0xFFFF);
    write_byte(0xFF0061, 0x40);
    EXPECT_EQ(m68k_read8(0x10000F), static_cast<uint32_t>(1 + 15 * 7) & 0xFF);
    EXPECT_EQ(m68k_read8(0x100010), 0u);
}

TEST_F(CdControllerTest, AreaRequestsAndReleasesNest) {
    static const uint32_t request[] = {0xFF0121, 0xFF0123, 0xFF0127, 0xFF0129};
    static const uint32_t release[] = {0xFF0141, 0xFF0143, 0xFF0147, 0xFF0149};
    // The area numbers that the request and release addresses at the same index stand for.
    static const uint8_t code[] = {0, 1, 3, 4};
    for (int i = 0; i < 20; ++i) write_byte(request[i % 4], 0);
    EXPECT_EQ(cd_controller.upload_depth, 20);
    // Entry d of the stack holds the area requested to reach depth d, so entry 20 belongs to
    // request number 19.
    EXPECT_EQ(cd_controller.upload_area_stack[20], code[19 % 4]);
    write_byte(release[0], 0);  // the top is area 4: ignored
    EXPECT_EQ(cd_controller.upload_depth, 20);
    // Releases must come in the reverse order of the requests, since only the area on top can be
    // released.
    for (int i = 19; i >= 0; --i) write_byte(release[i % 4], 0);
    EXPECT_EQ(cd_controller.upload_depth, 0);
    EXPECT_EQ(cd_controller.upload_area_stack[1], 255);
    write_byte(release[0], 0);  // nothing below depth 0
    EXPECT_EQ(cd_controller.upload_depth, 0);
    // More requests than the stack can count: the depth stops at 255, where an 8-bit wrap would
    // have given 44.
    for (int i = 0; i < 300; ++i) write_byte(request[0], 0);
    EXPECT_EQ(cd_controller.upload_depth, 255);
}

TEST_F(CdControllerTest, EachDepthKeepsItsUploadType) {
    write_byte(0xFF0105, 5);
    EXPECT_EQ(cd_controller.upload_type[cd_controller.upload_depth], 5);
    write_byte(0xFF0121, 0);
    EXPECT_EQ(cd_controller.upload_type[cd_controller.upload_depth], 0);
    write_byte(0xFF0141, 0);
    EXPECT_EQ(cd_controller.upload_type[cd_controller.upload_depth], 5);

    cd_controller.upload_bank[0] = 2;
    cd_controller.upload_bank[1] = 3;
    // Choosing a type resets that type's own bank: type 1 clears the PCM bank and leaves the
    // sprite bank at 2, and type 0 below clears the sprite bank.
    write_byte(0xFF0105, 1);
    EXPECT_EQ(cd_controller.upload_bank[0], 2);
    EXPECT_EQ(cd_controller.upload_bank[1], 0);
    write_byte(0xFF0105, 0);
    EXPECT_EQ(cd_controller.upload_bank[0], 0);

    // Choosing type 4 turns the window address stored here into a Z80 offset: (0xE01000 -
    // 0xE00000) / 2 = 0x800. A stored 0 gives offset 0.
    m68k_write32(0x10F6EA, 0xE01000);
    write_byte(0xFF0105, 4);
    EXPECT_EQ(cd_controller.z80_guard_offset, 0x800u);
    m68k_write32(0x10F6EA, 0);
    write_byte(0xFF0105, 4);
    EXPECT_EQ(cd_controller.z80_guard_offset, 0u);
}

TEST_F(CdControllerTest, BanksAndDisplaySwitches) {
    // Only the low two bits count: 7 becomes bank 3, 6 becomes 2 and 5 becomes 1.
    write_byte(0xFF01A1, 0x07);
    write_byte(0xFF01A3, 0x06);
    write_byte(0xFF01A7, 0x05);
    EXPECT_EQ(cd_controller.upload_bank[0], 3);
    EXPECT_EQ(cd_controller.upload_bank[1], 2);
    EXPECT_EQ(cd_controller.upload_bank[3], 1);
    write_byte(0xFF0111, 1);
    write_byte(0xFF0115, 1);
    // This switch has the opposite sense: 0 turns the video off, whereas 1 turns sprites and fix
    // off in the two registers above.
    write_byte(0xFF0119, 0);
    EXPECT_EQ(sprites_disabled, 1);
    EXPECT_EQ(fix_disabled, 1);
    EXPECT_EQ(video_enabled, 0);
    write_byte(0xFF0119, 1);
    write_byte(0xFF0115, 0);
    write_byte(0xFF0111, 0);
    EXPECT_EQ(video_enabled, 1);
    EXPECT_EQ(fix_disabled, 0);
    EXPECT_EQ(sprites_disabled, 0);
    // Registers without an action only store, merged by the keep mask.
    write_word(0xFF0002, 0xABCD);
    // The odd-lane byte replaces bits 7-0 and keeps 0xAB above them.
    write_byte(0xFF0003, 0x12);
    EXPECT_EQ(cd_controller.regs[1], 0xAB12);
}

TEST_F(CdControllerTest, ResetClearsUploadAndDmaState) {
    // Each field gets a value that differs from its reset state, so the checks cannot pass on what
    // SetUp left behind.
    cd_controller.upload_depth = 3;
    cd_controller.upload_type[3] = 4;
    cd_controller.upload_bank[0] = 2;
    cd_controller.dma_mode = 2;
    cd_controller.dma_count = 9;
    cd_controller_reset();
    EXPECT_EQ(cd_controller.upload_depth, 0);
    EXPECT_EQ(cd_controller.upload_type[3], 0);
    EXPECT_EQ(cd_controller.upload_bank[0], 0);
    EXPECT_EQ(cd_controller.dma_type, 15);
    EXPECT_EQ(cd_controller.dma_mode, 0);
    EXPECT_EQ(cd_controller.dma_count, 0u);
}

}  // namespace
