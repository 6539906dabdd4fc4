// Minimal stand-in until the video controller lands: registers only store.
#include "video/lspc.h"

std::array<uint16_t, 65536> vram{};
LspcState lspc;

uint16_t lspc_read(uint32_t word_address, uint16_t keep_mask) {
    if (keep_mask & 0xFF00) return 0xFF;
    switch (word_address & 3) {
        case 2: return lspc.vram_modulo;
        case 3: return 0;
        default: return vram[lspc.vram_address];
    }
}

void lspc_write(uint32_t word_address, uint16_t data, uint16_t keep_mask) {
    auto merge = [&](uint16_t old) {
        return static_cast<uint16_t>((old & keep_mask) | (data & ~keep_mask));
    };
    switch (word_address & 7) {
        case 0: lspc.vram_address = merge(lspc.vram_address); break;
        case 1:
            vram[lspc.vram_address] = merge(vram[lspc.vram_address]);
            lspc.vram_address = static_cast<uint16_t>(
                (lspc.vram_address & 0x8000) | ((lspc.vram_address + lspc.vram_modulo) & 0x7FFF));
            break;
        case 2: lspc.vram_modulo = merge(lspc.vram_modulo); break;
        default: break;
    }
}
