// The CD-ROM controller's register window at 0xFF0000: the DMA engine, the
// upload-area bookkeeping, the display switches and the Z80 reset line. The
// drive itself is not emulated: its command and status registers only store.
#include "memmap/cd_controller.h"

#include <algorithm>
#include <cstring>

#include "common/helpers.h"
#include "common/memory.h"
#include "cpu/z80/z80.h"
#include "memmap/address_map.h"
#include "video/tiles.h"
#include "video/video.h"

namespace {

constexpr uint32_t UPLOAD_WINDOW = 0xE00000;
constexpr uint32_t PALETTE_START = 0x400000;
constexpr uint32_t PALETTE_END = 0x500000;
// A word copy through the address map never needs more than the 16 MiB
// address space in words; a larger count would only go round it again.
constexpr uint64_t ADDRESS_SPACE_WORDS = 0x800000;

// Copies n bytes of program RAM from 68000 address a in the 68000's own
// byte order (each host word's bytes exchanged) to dest.
void copy_in_68000_order(uint8_t* dest, uint64_t a, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) dest[i] = mem.prg_ram[(a + i) ^ 1];
}

// A type-6 copy writes through the address map, so it can write the DMA
// control register itself. A DMA start that comes while a DMA runs is
// ignored (the register still stores the value): queueing it to run after
// the current one could restart the copy for ever.
bool dma_running = false;

void run_dma_now();

void run_dma() {
    if (dma_running) return;
    dma_running = true;
    run_dma_now();
    dma_running = false;
}

void run_dma_now() {
    if (cd_controller.dma_mode == DMA_MODE_COPY) {
        cd_controller.dma_type = static_cast<uint8_t>(m68k_read8(0x10FEDA) & 0xF);
    } else {
        cd_controller.dma_type = (cd_controller.dma_address_a >= PALETTE_START &&
                                  cd_controller.dma_address_a < PALETTE_END)
                                     ? DMA_COPY_WORDS
                                     : DMA_TYPE_NONE;
    }

    if (cd_controller.dma_mode == DMA_MODE_FILL) {
        if (cd_controller.dma_type != DMA_COPY_WORDS || cd_controller.dma_count == 0) return;
        // The fill stops at the end of palette RAM.
        uint64_t words = std::min<uint64_t>(cd_controller.dma_count,
                                            (PALETTE_END - cd_controller.dma_address_a) / 2);
        for (uint64_t i = 0; i < words; ++i) {
            m68k_write16(static_cast<uint32_t>(cd_controller.dma_address_a + 2 * i),
                         cd_controller.dma_fill_value);
        }
        return;
    }
    if (cd_controller.dma_mode != DMA_MODE_COPY) return;

    const uint64_t a = cd_controller.dma_address_a;
    const uint64_t b = cd_controller.dma_address_b;
    const uint64_t length = 2 * static_cast<uint64_t>(cd_controller.dma_count);
    // Every copy reads program RAM from a; what lies outside is not moved.
    const uint64_t source_bytes = fitting(a, length, PRG_RAM_SIZE);

    switch (cd_controller.dma_type) {
        case DMA_COPY_PROGRAM: {
            uint64_t n = fitting(b, source_bytes, PRG_RAM_SIZE);
            if (n) std::memmove(mem.prg_ram + b, mem.prg_ram + a, n);
            break;
        }
        case DMA_COPY_FIX: {
            if (b < UPLOAD_WINDOW) break;
            const uint64_t doubled = b - UPLOAD_WINDOW;
            const uint64_t start = doubled / 2;
            uint64_t n = fitting(start, source_bytes, FIX_RAM_SIZE);
            if (!n) break;
            copy_in_68000_order(mem.fix_ram + start, a, n);
            // Whole tiles only, so the conversion stays inside fix RAM.
            uint64_t room = (FIX_RAM_SIZE - start) & ~uint64_t{31};
            n = std::min(n, room);
            if (n) {
                convert_fix_tiles(mem.fix_ram, static_cast<uint32_t>(doubled),
                                  static_cast<uint32_t>(n));
            }
            break;
        }
        case DMA_COPY_SPRITES: {
            const uint32_t bank = m68k_read8(0x10FEDB);
            const uint32_t start32 = b + bank * 0x100000 - UPLOAD_WINDOW;
            const uint64_t start = start32;
            uint64_t n = fitting(start, source_bytes, SPR_RAM_SIZE);
            if (n) {
                copy_in_68000_order(mem.spr_ram + start, a, n);
                convert_sprite_tiles(mem.spr_ram, start32, static_cast<uint32_t>(n));
            }
            cd_controller.upload_bank[0] =
                static_cast<uint8_t>(((start32 + m68k_read32(0x10FEFC)) >> 20) & 3);
            break;
        }
        case DMA_COPY_Z80: {
            if (b < UPLOAD_WINDOW) break;
            const uint64_t start = (b - UPLOAD_WINDOW) / 2;
            uint64_t n = fitting(start, source_bytes, Z80_RAM_SIZE);
            if (n) copy_in_68000_order(mem.z80_ram + start, a, n);
            break;
        }
        case DMA_COPY_WORDS: {
            // Words through the address map. The count is cd_controller.dma_count words,
            // as for every other transfer (the register counts 16-bit words).
            uint64_t words = std::min<uint64_t>(cd_controller.dma_count, ADDRESS_SPACE_WORDS);
            for (uint64_t i = 0; i < words; ++i) {
                uint32_t v = m68k_read16(static_cast<uint32_t>(a + 2 * i));
                m68k_write16(static_cast<uint32_t>(b + 2 * i), v);
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace

void cd_reg_write(uint32_t word_address, uint16_t data, uint16_t keep_mask) {
    if ((word_address & 0x7FFFFF) < (0xFF0000 >> 1)) return;
    const uint32_t r = word_address & 0xFF;
    switch (r) {
        case CD_DMA_CONTROL:
            if (data == 0) {
                cd_controller.dma_mode = 0;
                cd_controller.dma_count = 0;
                cd_controller.dma_address_a = 0;
                cd_controller.dma_address_b = 0;
            } else if (data == 0x40) {
                run_dma();
            }
            break;
        case CD_DMA_ADDRESS_A_HIGH:
            cd_controller.dma_address_a =
                (cd_controller.dma_address_a & 0x0000FFFF) | (uint32_t{data} << 16);
            break;
        case CD_DMA_ADDRESS_A_LOW:
            cd_controller.dma_address_a = (cd_controller.dma_address_a & 0xFFFF0000) | data;
            break;
        case CD_DMA_ADDRESS_B_HIGH:
            cd_controller.dma_address_b =
                (cd_controller.dma_address_b & 0x0000FFFF) | (uint32_t{data} << 16);
            cd_controller.dma_mode = DMA_MODE_COPY;
            break;
        case CD_DMA_ADDRESS_B_LOW:
            cd_controller.dma_address_b = (cd_controller.dma_address_b & 0xFFFF0000) | data;
            cd_controller.dma_mode = DMA_MODE_COPY;
            break;
        case CD_DMA_FILL_VALUE:
            cd_controller.dma_fill_value = data;
            cd_controller.dma_mode = DMA_MODE_FILL;
            break;
        case CD_DMA_COUNT_HIGH:
            cd_controller.dma_count =
                (cd_controller.dma_count & 0x0000FFFF) | (uint32_t{data} << 16);
            break;
        case CD_DMA_COUNT_LOW:
            cd_controller.dma_count = (cd_controller.dma_count & 0xFFFF0000) | data;
            break;
        case CD_UPLOAD_TYPE: {
            const uint8_t type = static_cast<uint8_t>(data & 0xFF);
            cd_controller.upload_type[cd_controller.upload_depth] = type;
            if (type == UPLOAD_Z80) {
                // The BIOS keeps the upload-window address of the Z80 area
                // it must not overwrite in its work RAM.
                uint32_t guarded = m68k_read32(0x10F6EA);
                cd_controller.z80_guard_offset = guarded ? (guarded - UPLOAD_WINDOW) / 2 : 0;
            }
            if (type == UPLOAD_SPRITES) cd_controller.upload_bank[0] = 0;
            if (type == UPLOAD_PCM) cd_controller.upload_bank[1] = 0;
            break;
        }
        case CD_SPRITES_DISABLE:
            sprites_disabled = static_cast<uint8_t>(data & 0xFF);
            break;
        case CD_FIX_DISABLE:
            fix_disabled = static_cast<uint8_t>(data & 0xFF);
            break;
        case CD_VIDEO_ENABLE:
            video_enabled = static_cast<uint8_t>(data & 0xFF);
            break;
        case CD_AREA_REQUEST_0:
        case CD_AREA_REQUEST_1:
        case CD_AREA_REQUEST_3:
        case CD_AREA_REQUEST_4:
            if (cd_controller.upload_depth != 255) {
                ++cd_controller.upload_depth;
                cd_controller.upload_area_stack[cd_controller.upload_depth] =
                    static_cast<uint8_t>(r & 0xF);
            }
            break;
        case CD_AREA_RELEASE_0:
        case CD_AREA_RELEASE_1:
        case CD_AREA_RELEASE_3:
        case CD_AREA_RELEASE_4:
            if (cd_controller.upload_area_stack[cd_controller.upload_depth] == (r & 0xF) &&
                cd_controller.upload_depth != 0) {
                cd_controller.upload_area_stack[cd_controller.upload_depth] = 255;
                --cd_controller.upload_depth;
            }
            break;
        case CD_Z80_RESET:
            if (data == 0) z80_reset();
            break;
        case CD_SPRITE_BANK:
            cd_controller.upload_bank[0] = static_cast<uint8_t>(data & 3);
            break;
        case CD_PCM_BANK:
            cd_controller.upload_bank[1] = static_cast<uint8_t>(data & 3);
            break;
        case CD_BANK_3:
            cd_controller.upload_bank[3] = static_cast<uint8_t>(data & 3);
            break;
        default:
            break;
    }
    uint16_t& reg = cd_controller.regs[r];
    reg = io_merge(reg, data, keep_mask);
}

void cd_controller_reset() {
    cd_controller.upload_type.fill(0);
    cd_controller.upload_area_stack.fill(0);
    cd_controller.upload_bank.fill(0);
    cd_controller.upload_depth = 0;
    cd_controller.dma_type = DMA_TYPE_NONE;
    cd_controller.dma_mode = 0;
    cd_controller.dma_address_a = cd_controller.dma_address_b = cd_controller.dma_count = 0;
    cd_controller.dma_fill_value = 0;
}
