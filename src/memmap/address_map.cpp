// The 68000 address map: program RAM first, then two table switches (address
// bits 23-20, and bits 19-16 inside 0x3xxxxx) over the other regions.
//
// Every region other than program RAM and the BIOS is reached through one word
// handler pair with the I/O convention: a word address, 16 bits of data and a
// keep mask (0 for a word, 0x00FF for a byte at an even address carried in bits
// 15-8, 0xFF00 for a byte at an odd address carried in bits 7-0).
//
// Word and long accesses at odd addresses are served as if bit 0 were clear
// (the chip would raise an address error; the console's software never does it).
#include "memmap/address_map.h"

#include <cstring>

#include "common/helpers.h"
#include "common/machine_values.h"
#include "common/memory.h"
#include "cpu/m68000/m68000.h"
#include "cpu/z80/z80.h"
#include "memmap/cd_controller.h"
#include "memmap/input.h"
#include "memmap/sound_cpu.h"
#include "video/lspc.h"
#include "video/palette.h"
#include "video/tiles.h"

namespace {

constexpr uint16_t OPEN = 0xFFFF;

// Processors on which a 4-byte load from a 2-byte-aligned address is one
// instruction; on others (the handheld's ARMv4T) memcpy would be a call.
#if defined(__x86_64__) || defined(__i386__) || defined(__aarch64__)
constexpr bool FAST_UNALIGNED = true;
#else
constexpr bool FAST_UNALIGNED = false;
#endif

// ---------------------------------------------------------------- 0x3xxxxx
uint16_t io3_read(uint32_t a, uint16_t keep_mask) {
    switch ((a >> 16) & 0xF) {
        case 0x0:
            return static_cast<uint16_t>(input.p1 << 8);
        case 0x2: {
            uint16_t v = static_cast<uint16_t>((sound_latches.reply << 8) | 0x3F);
            if (sound_latches.command_pending) v &= 0x7FFF;
            return v;
        }
        case 0x4:
            return static_cast<uint16_t>(input.p2 << 8);
        case 0x8:
            return static_cast<uint16_t>(input.system << 8);
        case 0xC:
            return lspc_read(a >> 1, keep_mask);
        default:
            return OPEN;
    }
}

void system_latch_write(uint32_t a) {
    uint32_t latch = (a >> 1) & 7;
    uint32_t value = (a >> 4) & 1;
    if (latch == 1) {
        // Exception vectors 0-31: the BIOS's own or the game's copy.
        std::memcpy(mem.prg_ram, value ? game_vector_copy.data() : mem.bios_rom, 128);
        request_pacing_reset();
    } else if (latch == 7) {
        if (static_cast<int32_t>(value) != palette_bank) palette_select_bank(value);
    }
}

void io3_write(uint32_t a, uint16_t data, uint16_t keep_mask) {
    switch ((a >> 16) & 0xF) {
        case 0x0:
            frame_requests.watchdog_kick = 1;
            return;
        case 0x2:
            sound_command_write(static_cast<uint8_t>(data >> 8));
            return;
        case 0xA:
            system_latch_write(a);
            return;
        case 0xC:
            lspc_write(a >> 1, data, keep_mask);
            return;
        default:
            return;
    }
}

// ---------------------------------------------------------------- palette
uint16_t palette_read(uint32_t a) {
    return palette_ram[palette_bank & 1][(a >> 1) & 0xFFF];
}

void palette_write(uint32_t a, uint16_t data, uint16_t keep_mask) {
    uint32_t index = (a >> 1) & 0xFFF;
    uint16_t& entry = palette_ram[palette_bank & 1][index];
    entry = io_merge(entry, data, keep_mask);
    if (index & 15) palette_refresh(index);
}

// ---------------------------------------------------------------- memory card
uint16_t card_read(uint32_t a) {
    return static_cast<uint16_t>(0xFF00 | mem.backup_ram[(a >> 1) & 0x1FFF]);
}

void card_write(uint32_t a, uint16_t data, uint16_t keep_mask) {
    // The card sits on the odd byte lane only.
    if (keep_mask & 0x00FF) return;
    mem.backup_ram[(a >> 1) & 0x1FFF] = static_cast<uint8_t>(data);
}

// ---------------------------------------------------------------- upload window
// Offsets past the end of the selected memory (Z80 words beyond 64 KiB, fix
// words beyond 128 KiB, PCM banks 2 and 3, sprite banks beyond 4 MiB) read as
// open bus and ignore writes.
uint16_t upload_read(uint32_t a) {
    uint32_t o = (a >> 1) & 0x7FFFF;
    switch (cd_controller.upload_type[cd_controller.upload_depth]) {
        case UPLOAD_SPRITES: {
            uint32_t s = cd_controller.upload_bank[0] * 0x100000u + 2 * o;
            if (s + 1 >= SPR_RAM_SIZE) return OPEN;
            return static_cast<uint16_t>((mem.spr_ram[s] << 8) | mem.spr_ram[s + 1]);
        }
        case UPLOAD_PCM: {
            uint32_t p = cd_controller.upload_bank[1] * 0x80000u + o;
            if (p >= PCM_RAM_SIZE) return OPEN;
            return static_cast<uint16_t>(0xFF00 | mem.pcm_ram[p]);
        }
        case UPLOAD_Z80:
            if (o >= Z80_RAM_SIZE) return OPEN;
            if (cd_controller.z80_guard_offset != 0 &&
                (o == cd_controller.z80_guard_offset || o == cd_controller.z80_guard_offset + 1))
                return 0;
            return static_cast<uint16_t>(0xFF00 | mem.z80_ram[o]);
        case UPLOAD_FIX:
            if (o >= FIX_RAM_SIZE) return OPEN;
            return static_cast<uint16_t>(0xFF00 | mem.fix_ram[o]);
        default:
            return OPEN;
    }
}

void upload_write(uint32_t a, uint16_t data, uint16_t keep_mask) {
    uint32_t o = (a >> 1) & 0x7FFFF;
    switch (cd_controller.upload_type[cd_controller.upload_depth]) {
        case UPLOAD_SPRITES: {
            uint32_t s = cd_controller.upload_bank[0] * 0x100000u + 2 * o;
            if (s + 1 >= SPR_RAM_SIZE) return;
            uint16_t old = static_cast<uint16_t>((mem.spr_ram[s] << 8) | mem.spr_ram[s + 1]);
            uint16_t v = io_merge(old, data, keep_mask);
            mem.spr_ram[s] = static_cast<uint8_t>(v >> 8);
            mem.spr_ram[s + 1] = static_cast<uint8_t>(v);
            if ((s & 0x7F) == 0x7E) convert_sprite_tiles(mem.spr_ram, s & ~0x7Fu, 128);
            return;
        }
        case UPLOAD_PCM: {
            uint32_t p = cd_controller.upload_bank[1] * 0x80000u + o;
            if (p < PCM_RAM_SIZE) mem.pcm_ram[p] = static_cast<uint8_t>(data);
            return;
        }
        case UPLOAD_Z80:
            if (o >= Z80_RAM_SIZE) return;
            if (cd_controller.z80_guard_offset != 0 &&
                (o == cd_controller.z80_guard_offset || o == cd_controller.z80_guard_offset + 1))
                return;
            mem.z80_ram[o] = static_cast<uint8_t>(data);
            return;
        case UPLOAD_FIX:
            if (o >= FIX_RAM_SIZE) return;
            mem.fix_ram[o] = static_cast<uint8_t>(data);
            if ((o & 0x1F) == 0x1F) convert_fix_tiles(mem.fix_ram, 2 * (o & 0x7FFE0), 32);
            return;
        default:
            return;
    }
}

// ---------------------------------------------------------------- dispatch
// A word of any region but program RAM; a is a 24-bit even address.
__attribute__((noinline)) uint16_t io_read(uint32_t a, uint16_t keep_mask) {
    switch (a >> 20) {
        case 0x3:
            return io3_read(a, keep_mask);
        case 0x4:
            return palette_read(a);
        case 0x8:
            return card_read(a);
        case 0xC:
            return host_word(mem.bios_rom, a & 0x7FFFE);
        case 0xE:
            return upload_read(a);
        case 0xF:
            if ((a & 0xFF0000) == 0xFF0000) return cd_controller.regs[(a >> 1) & 0xFF];
            return OPEN;
        default:
            return OPEN;
    }
}

__attribute__((noinline)) void io_write(uint32_t a, uint16_t data, uint16_t keep_mask) {
    switch (a >> 20) {
        case 0x3:
            io3_write(a, data, keep_mask);
            return;
        case 0x4:
            palette_write(a, data, keep_mask);
            return;
        case 0x8:
            card_write(a, data, keep_mask);
            return;
        case 0xE:
            upload_write(a, data, keep_mask);
            return;
        case 0xF:
            if ((a & 0xFF0000) == 0xFF0000) cd_reg_write(a >> 1, data, keep_mask);
            return;
        default:
            return;  // program RAM is served before; the BIOS and the rest ignore writes
    }
}

}  // namespace

// Program RAM is served inline; everything else goes through the slow paths,
// kept out of line so that the fast paths need no stack frame.
namespace {

__attribute__((noinline)) uint32_t read8_slow(uint32_t a) {
    if ((a >> 20) == 0xC) return mem.bios_rom[(a & 0x7FFFF) ^ 1];
    if (a & 1) return io_read(a & ~1u, 0xFF00) & 0xFF;
    return io_read(a, 0x00FF) >> 8;
}

__attribute__((noinline)) uint32_t read32_slow(uint32_t a) {
    uint32_t high = m68k_read16(a);
    return (high << 16) | m68k_read16(a + 2);
}

__attribute__((noinline)) void write8_slow(uint32_t a, uint32_t v) {
    if (a & 1)
        io_write(a & ~1u, static_cast<uint16_t>(v & 0xFF), 0xFF00);
    else
        io_write(a, static_cast<uint16_t>((v & 0xFF) << 8), 0x00FF);
}

__attribute__((noinline)) void write32_slow(uint32_t a, uint32_t v) {
    m68k_write16(a, v >> 16);
    m68k_write16(a + 2, v & 0xFFFF);
}

}  // namespace

uint32_t m68k_read8(uint32_t a) {
    a &= 0xFFFFFF;
    if (a < PRG_RAM_SIZE) return mem.prg_ram[a ^ 1];
    return read8_slow(a);
}

uint32_t m68k_read16(uint32_t a) {
    a &= 0xFFFFFE;
    if (a < PRG_RAM_SIZE) return host_word(mem.prg_ram, a);
    return io_read(a, 0);
}

uint32_t m68k_read32(uint32_t a) {
    a &= 0xFFFFFE;
    if (a < PRG_RAM_SIZE - 2) {
        // Two host words, the high one first. Where unaligned loads are cheap,
        // one load and a rotation; where they are not (ARMv4T: the address is
        // only even), two halfword loads instead of a call to memcpy.
        if constexpr (FAST_UNALIGNED) {
            uint32_t v;
            std::memcpy(&v, mem.prg_ram + a, 4);
            return (v << 16) | (v >> 16);
        } else {
            return uint32_t{host_word(mem.prg_ram, a)} << 16 | host_word(mem.prg_ram, a + 2);
        }
    }
    return read32_slow(a);
}

void m68k_write8(uint32_t a, uint32_t v) {
    a &= 0xFFFFFF;
    if (a < PRG_RAM_SIZE) {
        mem.prg_ram[a ^ 1] = static_cast<uint8_t>(v);
        return;
    }
    write8_slow(a, v);
}

void m68k_write16(uint32_t a, uint32_t v) {
    a &= 0xFFFFFE;
    if (a < PRG_RAM_SIZE) {
        set_host_word(mem.prg_ram, a, static_cast<uint16_t>(v));
        return;
    }
    io_write(a, static_cast<uint16_t>(v), 0);
}

// A long is two word accesses, the high word first.
void m68k_write32(uint32_t a, uint32_t v) {
    a &= 0xFFFFFE;
    if (a < PRG_RAM_SIZE - 2) {
        if constexpr (FAST_UNALIGNED) {
            uint32_t w = (v << 16) | (v >> 16);
            std::memcpy(mem.prg_ram + a, &w, 4);
        } else {
            set_host_word(mem.prg_ram, a, static_cast<uint16_t>(v >> 16));
            set_host_word(mem.prg_ram, a + 2, static_cast<uint16_t>(v));
        }
        return;
    }
    write32_slow(a, v);
}

void address_map_init() {
    std::memcpy(mem.prg_ram, mem.bios_rom, 256);
    std::memcpy(game_vector_copy.data(), mem.bios_rom, 256);
    cd_controller.regs.fill(0);
    cd_controller.z80_guard_offset = 0;
    m68000_reset();
    z80_reset();
}
