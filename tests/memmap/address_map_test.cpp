/*
 * Drives the 68000's read and write calls with bus addresses and compares the results with the
 * host buffers, latches and controller state behind the map. Data is checked in both directions:
 * some tests write through the map and inspect the host side, others plant host values and read
 * them back. All of that state is global, so the fixture prepares memory and clears the upload,
 * register and sound-latch state before each test. The upload window tests first set type and bank
 * directly in cd_controller, because these decide which buffer an access from 0xE00000 upward
 * reaches.
 */
#include "memmap/address_map.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/memory.h"
#include "cpu/m68000/m68000.h"
#include "cpu/z80/z80.h"
#include "machine/frame_loop.h"
#include "memmap/cd_controller.h"
#include "memmap/input.h"
#include "memmap/sound_cpu.h"
#include "support/m68k_fixture.h"
#include "video/palette.h"
#include "video/tiles.h"

namespace {

class AddressMap : public ::testing::Test {
protected:
    // With upload_depth at 0, entry 0 of upload_type is the one in force, which is why most upload
    // tests set only upload_type[0].
    void SetUp() override {
        m68k_fixture_memory();
        cd_controller.upload_type.fill(0);
        cd_controller.upload_bank.fill(0);
        cd_controller.upload_depth = 0;
        cd_controller.z80_guard_offset = 0;
        cd_controller.regs.fill(0);
        sound_latches.command = sound_latches.reply = sound_latches.command_pending = 0;
    }
};

TEST_F(AddressMap, ProgramRamIsBigEndianThroughTheMap) {
    m68k_write16(0x100000, 0x1234);
    EXPECT_EQ(m68k_read8(0x100000), 0x12u);
    EXPECT_EQ(m68k_read8(0x100001), 0x34u);
    // The host holds the word in its own order.
    EXPECT_EQ(host_word(mem.prg_ram, 0x100000), 0x1234);

    // A long is stored high word first, so 0x1122 lands at 0x100000 and 0x3344 at 0x100002.
    m68k_write32(0x100000, 0x11223344);
    EXPECT_EQ(m68k_read16(0x100000), 0x1122u);
    EXPECT_EQ(m68k_read16(0x100002), 0x3344u);
    EXPECT_EQ(m68k_read32(0x100000), 0x11223344u);

    m68k_write8(0x100003, 0xAB);
    EXPECT_EQ(m68k_read16(0x100002), 0x33ABu);
    // Bits 31-24 of an address do not count.
    EXPECT_EQ(m68k_read16(0xFF100000), 0x1122u);
    // Dropping the top byte 0x7F leaves 0x1FFFFF, the last byte before the open region at
    // 0x200000.
    m68k_write8(0x7F1FFFFF, 0x5A);
    EXPECT_EQ(m68k_read8(0x1FFFFF), 0x5Au);
}

TEST_F(AddressMap, OpenRegionsReadAsOnesAndIgnoreWrites) {
    for (uint32_t a :
         {0x200000u, 0x310000u, 0x3B0000u, 0x500000u, 0x900000u, 0xD00000u, 0xF00000u, 0xFE0000u}) {
        // Zero is written first so that a region that wrongly stored data would read back 0
        // instead of ones.
        m68k_write16(a, 0);
        EXPECT_EQ(m68k_read16(a), 0xFFFFu) << std::hex << a;
        EXPECT_EQ(m68k_read8(a + 1), 0xFFu) << std::hex << a;
        EXPECT_EQ(m68k_read32(a), 0xFFFFFFFFu) << std::hex << a;
    }
    // The system latches and the sound reply ports read open except 0x320000.
    EXPECT_EQ(m68k_read16(0x3A0000), 0xFFFFu);
}

TEST_F(AddressMap, WatchdogKickBySizeAndLane) {
    // The unary plus turns each lambda into a plain function pointer, giving the braced list a
    // single element type. The writes vary in size, lane and data, since none of these may matter
    // to the kick.
    for (auto write : {+[] { m68k_write8(0x300001, 0); }, +[] { m68k_write16(0x300000, 0); },
                       +[] { m68k_write8(0x30FFFE, 0xFF); }, +[] { m68k_write32(0x300000, 0); }}) {
        // Cleared before each write, so that a kick left by the previous one cannot satisfy the
        // check.
        frame_requests.watchdog_kick = 0;
        write();
        EXPECT_EQ(frame_requests.watchdog_kick, 1);
    }
}

TEST_F(AddressMap, ControllerRegisters) {
    input.p1 = 0x5A;
    input.p2 = 0xC3;
    input.system = 0x0F;
    // The controller byte sits on the even lane, bits 15-8, and the odd lane reads 0: 0x5A gives
    // 0x5A00.
    EXPECT_EQ(m68k_read16(0x300000), 0x5A00u);
    EXPECT_EQ(m68k_read8(0x300000), 0x5Au);
    EXPECT_EQ(m68k_read8(0x300001), 0x00u);
    EXPECT_EQ(m68k_read16(0x340000), 0xC300u);
    EXPECT_EQ(m68k_read16(0x38FFFE), 0x0F00u);
    m68k_write16(0x340000, 0);  // ignored
    EXPECT_EQ(input.p2, 0xC3);
}

TEST_F(AddressMap, SoundCommandLatch) {
    m68k_write8(0x320000, 0x07);
    EXPECT_EQ(sound_latches.command, 7);
    EXPECT_EQ(sound_latches.command_pending, 1);
    sound_latches.reply = 0x85;
    // The reply fills the high byte and the low byte reads 0x3F. While a command is pending, 0x85
    // loses its top bit and shows as 0x05; once the flag is cleared below, the full 0x85 returns.
    EXPECT_EQ(m68k_read16(0x320000), 0x053Fu);  // bit 15 cleared while pending
    sound_latches.command_pending = 0;
    EXPECT_EQ(m68k_read16(0x320000), 0x853Fu);
    EXPECT_EQ(m68k_read8(0x320001), 0x3Fu);

    m68k_write8(0x320001, 0x55);  // the odd lane sends command 0
    EXPECT_EQ(sound_latches.command, 0);
    // Only the high byte of a word is sent: 0x4321 gives command 0x43.
    m68k_write16(0x320000, 0x4321);
    EXPECT_EQ(sound_latches.command, 0x43);
}

// Card byte n is found at 0x800001 + 2n, so the 8 KiB card spans 16 KiB of addresses and its last
// byte, 0x1FFF, is at 0x803FFF.
TEST_F(AddressMap, MemoryCardOnTheOddLane) {
    mem.backup_ram[0] = 0x5A;
    mem.backup_ram[0x1FFF] = 0x77;
    EXPECT_EQ(m68k_read8(0x800001), 0x5Au);
    EXPECT_EQ(m68k_read8(0x800000), 0xFFu);
    EXPECT_EQ(m68k_read16(0x800000), 0xFF5Au);
    EXPECT_EQ(m68k_read8(0x803FFF), 0x77u);
    EXPECT_EQ(m68k_read8(0x804001), 0x5Au);  // repeated every 16 KiB

    m68k_write8(0x800000, 0x11);  // even lane: ignored
    EXPECT_EQ(mem.backup_ram[0], 0x5A);
    m68k_write8(0x804001, 0x22);
    EXPECT_EQ(mem.backup_ram[0], 0x22);
    m68k_write16(0x800002, 0xAB33);
    EXPECT_EQ(mem.backup_ram[1], 0x33);
    // The long covers addresses 0x800004 to 0x800007; only its odd bytes 0x44 and 0x55 reach the
    // card, as bytes 2 and 3.
    m68k_write32(0x800004, 0x11442255);
    EXPECT_EQ(mem.backup_ram[2], 0x44);
    EXPECT_EQ(mem.backup_ram[3], 0x55);
}

TEST_F(AddressMap, BiosIsReadOnlyAndMirrored) {
    // Planted straight into the host buffer, because writes through the map are ignored here.
    // Offset 0x7FFFE is the last word of the 512 KiB image.
    set_host_word(mem.bios_rom, 0, 0x4E71);
    set_host_word(mem.bios_rom, 0x7FFFE, 0xBEEF);
    m68k_write16(0xC00000, 0x1234);
    m68k_write8(0xC00001, 0x12);
    EXPECT_EQ(host_word(mem.bios_rom, 0), 0x4E71);
    EXPECT_EQ(m68k_read16(0xC00000), 0x4E71u);
    EXPECT_EQ(m68k_read16(0xC80000), 0x4E71u);
    EXPECT_EQ(m68k_read8(0xC80001), 0x71u);
    EXPECT_EQ(m68k_read8(0xC7FFFE), 0xBEu);
    // The low word of this long comes from 0xCFFFFE, which is offset 0x7FFFE in the second copy of
    // the image.
    EXPECT_EQ(m68k_read32(0xCFFFFC) & 0xFFFF, 0xBEEFu);
}

TEST_F(AddressMap, VectorSelectLatch) {
    // The two sources hold different patterns, rising and falling, so a comparison can tell which
    // one was copied to address 0.
    for (int i = 0; i < 128; ++i) mem.bios_rom[i] = static_cast<uint8_t>(i);
    for (int i = 0; i < 256; ++i) game_vector_copy[i] = static_cast<uint8_t>(0xFF - i);
    // The address carries the command and the data is not used. Bit 4 is the value and bits 3-1
    // are the latch number: 0x13 is latch 1 with value 1, 0x03 is latch 1 with value 0.
    m68k_write16(0x3A0013, 0);  // value 1: the game's vectors
    EXPECT_EQ(std::memcmp(mem.prg_ram, game_vector_copy.data(), 128), 0);
    EXPECT_EQ(mem.prg_ram[128], 0);  // only vectors 0-31
    m68k_write8(0x3A0003, 0);        // value 0: the BIOS's vectors
    EXPECT_EQ(std::memcmp(mem.prg_ram, mem.bios_rom, 128), 0);
    m68k_write8(0x3A0033, 0);  // the latches repeat every 32 bytes
    EXPECT_EQ(std::memcmp(mem.prg_ram, game_vector_copy.data(), 128), 0);
    // Other latch numbers do nothing.
    m68k_write8(0x3A0005, 0);
    m68k_write8(0x3A0001, 0);
    EXPECT_EQ(std::memcmp(mem.prg_ram, game_vector_copy.data(), 128), 0);
}

TEST_F(AddressMap, PaletteBankLatchAndWindow) {
    // Latch 7 selects the palette bank by the same address rule: 0x1F chooses bank 1 and 0x0F bank
    // 0.
    m68k_write8(0x3A001F, 0);
    EXPECT_EQ(palette_bank, 1);
    m68k_write16(0x400002, 0x7FFF);
    EXPECT_EQ(palette_ram[1][1], 0x7FFF);
    EXPECT_EQ(palette_ram[0][1], 0);
    m68k_write8(0x3A000F, 0);
    EXPECT_EQ(palette_bank, 0);

    // Entries are 16 bits wide, so offset 0x1FFE is entry 0xFFF, the last of the 4096 in a bank.
    m68k_write16(0x401FFE, 0x1234);
    EXPECT_EQ(palette_ram[0][0xFFF], 0x1234);
    EXPECT_EQ(m68k_read16(0x403FFE), 0x1234u);  // repeated every 8 KiB
    EXPECT_EQ(m68k_read16(0x4FFFFE), 0x1234u);
    m68k_write8(0x401FFE, 0xAB);  // byte lanes merge
    EXPECT_EQ(palette_ram[0][0xFFF], 0xAB34);
    m68k_write8(0x401FFF, 0xCD);
    EXPECT_EQ(palette_ram[0][0xFFF], 0xABCD);
    EXPECT_EQ(m68k_read8(0x401FFE), 0xABu);
}

TEST_F(AddressMap, CdRegisterWindowRepeats) {
    // The 256 registers of 16 bits take 512 bytes, so 0xFF0200 is register 0 again and 0xFFFFFE is
    // register 0xFF.
    cd_controller.regs[0] = 0x1357;
    cd_controller.regs[0xFF] = 0x2468;
    EXPECT_EQ(m68k_read16(0xFF0000), 0x1357u);
    EXPECT_EQ(m68k_read16(0xFF0200), 0x1357u);
    EXPECT_EQ(m68k_read16(0xFFFFFE), 0x2468u);
    EXPECT_EQ(m68k_read8(0xFF0201), 0x57u);
}

TEST_F(AddressMap, UploadWindowFixMemory) {
    cd_controller.upload_type[0] = 5;
    // Fix memory takes only the low byte of each word. The loop stops at 31 bytes because the 32nd
    // would complete tile 0 and convert it, and the raw values could no longer be compared.
    for (uint32_t i = 0; i < 31; ++i) m68k_write16(0xE00000 + 2 * i, 0xAA00 | i);
    for (uint32_t i = 0; i < 31; ++i) EXPECT_EQ(mem.fix_ram[i], i);
    EXPECT_EQ(m68k_read16(0xE00004), 0xFF02u);
    EXPECT_EQ(m68k_read8(0xE00004), 0xFFu);
    EXPECT_EQ(m68k_read8(0xE00005), 0x02u);
    // Past the 128 KiB of fix memory: open, and nothing is stored.
    m68k_write16(0xE40000, 0x12);
    EXPECT_EQ(m68k_read16(0xE40000), 0xFFFFu);
}

TEST_F(AddressMap, UploadWindowConvertsAFixTileAfterItsLastByte) {
    cd_controller.upload_type[0] = 5;
    // A marker value: as long as it stays, the tile has not been converted and classified.
    fix_tile_class[1] = 0xEE;
    // Tile 1 starts at fix byte 32, word 0xE00040 of the window.
    for (uint32_t i = 0; i < 31; ++i) m68k_write16(0xE00040 + 2 * i, 0x00FF);
    EXPECT_EQ(fix_tile_class[1], 0xEE);
    // This odd address is the low lane of word 0xE0007E, fix byte 63, the last of tile 1. A byte
    // write must trigger the conversion just as a word write does.
    m68k_write8(0xE0007F, 0xFF);
    EXPECT_EQ(fix_tile_class[1], 1);  // every pixel set: opaque
}

TEST_F(AddressMap, UploadWindowConvertsASpriteTileAfterItsLastWord) {
    cd_controller.upload_type[0] = 0;
    cd_controller.upload_bank[0] = 1;
    // A sprite tile is 128 bytes. Bank 1 begins at 0x100000 and window offset 0x80 is one tile
    // further, giving tile 8193.
    constexpr uint32_t TILE = 0x100000 / 128 + 1;
    sprite_tile_used[TILE] = 0xEE;
    // 63 words fill 126 of the 128 bytes; the word at 0xE000FE completes the tile.
    for (uint32_t i = 0; i < 63; ++i) m68k_write16(0xE00080 + 2 * i, 0x8001);
    EXPECT_EQ(sprite_tile_used[TILE], 0xEE);
    m68k_write16(0xE000FE, 0x8001);
    EXPECT_EQ(sprite_tile_used[TILE], 1);
}

TEST_F(AddressMap, UploadWindowSpriteMemory) {
    cd_controller.upload_type[3] = 0;
    // At depth 3 the type comes from upload_type[3], while the sprite bank is still
    // upload_bank[0]. Bank 2 starts at 2 x 0x100000, hence the buffer offset 0x200010.
    cd_controller.upload_depth = 3;
    cd_controller.upload_bank[0] = 2;
    m68k_write16(0xE00010, 0xA1B2);
    EXPECT_EQ(mem.spr_ram[0x200010], 0xA1);
    EXPECT_EQ(mem.spr_ram[0x200011], 0xB2);
    EXPECT_EQ(m68k_read16(0xE00010), 0xA1B2u);
    m68k_write8(0xE00011, 0x33);
    EXPECT_EQ(m68k_read16(0xE00010), 0xA133u);
    m68k_write8(0xE00010, 0x44);
    EXPECT_EQ(m68k_read16(0xE00010), 0x4433u);
    m68k_write32(0xE00020, 0x01020304);
    EXPECT_EQ(mem.spr_ram[0x200020], 0x01);
    EXPECT_EQ(mem.spr_ram[0x200023], 0x04);
    // A bank past the 4 MiB stays inside the buffer: open and ignored.
    cd_controller.upload_bank[0] = 4;
    m68k_write16(0xE00010, 0x5555);
    EXPECT_EQ(m68k_read16(0xE00010), 0xFFFFu);
}

TEST_F(AddressMap, UploadWindowPcmMemory) {
    cd_controller.upload_type[0] = 1;
    // PCM data uses only the low lane, so a bank holds 0x80000 bytes. Bank 1, word 1 is PCM byte
    // 0x80001; bank 2 would begin at 0x100000, just past the buffer.
    cd_controller.upload_bank[1] = 1;
    m68k_write16(0xE00002, 0x12AB);
    EXPECT_EQ(mem.pcm_ram[0x80001], 0xAB);
    EXPECT_EQ(m68k_read16(0xE00002), 0xFFABu);
    m68k_write8(0xE00002, 0xCD);  // a byte at an even address stores 0
    EXPECT_EQ(mem.pcm_ram[0x80001], 0x00);
    cd_controller.upload_bank[1] = 2;  // beyond the 1 MiB
    m68k_write16(0xE00002, 0x77);
    EXPECT_EQ(m68k_read16(0xE00002), 0xFFFFu);
}

TEST_F(AddressMap, UploadWindowZ80MemoryWithGuard) {
    cd_controller.upload_type[0] = 4;
    m68k_write16(0xE00000 + 2 * 0x1234, 0x00C3);
    EXPECT_EQ(mem.z80_ram[0x1234], 0xC3);
    EXPECT_EQ(m68k_read16(0xE00000 + 2 * 0x1234), 0xFFC3u);
    // With the guard at 0x1234, a read there gives 0 although memory holds 0xC3, and a write to
    // the next byte is dropped. The byte after that, 0x1236, is writable again.
    cd_controller.z80_guard_offset = 0x1234;
    EXPECT_EQ(m68k_read16(0xE00000 + 2 * 0x1234), 0x0000u);
    m68k_write16(0xE00000 + 2 * 0x1235, 0x0099);
    EXPECT_EQ(mem.z80_ram[0x1235], 0x00);
    m68k_write16(0xE00000 + 2 * 0x1236, 0x0099);
    EXPECT_EQ(mem.z80_ram[0x1236], 0x99);
    // Offsets past the 64 KiB of Z80 memory are open.
    EXPECT_EQ(m68k_read16(0xE00000 + 2 * 0x10000), 0xFFFFu);
}

TEST_F(AddressMap, UploadWindowOtherTypesAreOpen) {
    for (uint8_t t : {2, 3, 6, 255}) {
        cd_controller.upload_type[0] = t;
        m68k_write16(0xE00000, 0x1234);
        EXPECT_EQ(m68k_read16(0xE00000), 0xFFFFu);
    }
    // The first byte of each buffer is where a write at window offset 0 with bank 0 would have
    // shown.
    EXPECT_EQ(mem.spr_ram[0], 0);
    EXPECT_EQ(mem.fix_ram[0], 0);
    EXPECT_EQ(mem.pcm_ram[0], 0);
    EXPECT_EQ(mem.z80_ram[0], 0);
}

TEST_F(AddressMap, InitCopiesBiosVectorsAndResetsTheCpu) {
    for (int i = 0; i < 256; ++i) mem.bios_rom[i] = static_cast<uint8_t>(i * 3);
    // Vector 0 (stack) 0x0010F300 and vector 1 (start) 0x00C00402, host order.
    set_host_word(mem.bios_rom, 0, 0x0010);
    // The words replace the start of the byte pattern, because the reset loads the stack pointer
    // and start address from these two vectors.
    set_host_word(mem.bios_rom, 2, 0xF300);
    set_host_word(mem.bios_rom, 4, 0x00C0);
    set_host_word(mem.bios_rom, 6, 0x0402);
    // Non-zero leftovers, so the checks below prove that the initialisation clears them.
    cd_controller.regs[5] = 9;
    cd_controller.z80_guard_offset = 77;
    address_map_init();
    EXPECT_EQ(std::memcmp(mem.prg_ram, mem.bios_rom, 256), 0);
    EXPECT_EQ(std::memcmp(game_vector_copy.data(), mem.bios_rom, 256), 0);
    EXPECT_EQ(cd_controller.regs[5], 0);
    EXPECT_EQ(cd_controller.z80_guard_offset, 0u);
    // Register number 15 returns the stack pointer and 16 the program counter, matching vectors 0
    // and 1.
    EXPECT_EQ(m68000_get_reg(15), 0x10F300u);
    EXPECT_EQ(m68000_get_reg(16), 0xC00402u);
}

}  // namespace
