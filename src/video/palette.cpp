// Console palette memory, its converted RGB565 copy and the colour table.
#include "video/palette.h"

#include <cstring>

namespace {
// The host_palette entries each palette's pair colours were built from.
uint32_t pair_colours_source[2][256][16];
}  // namespace

void pair_colours_new_pass() {
    if (++pair_colours_pass == 0) {
        // After 2^32 passes: no palette may look checked in the new pass.
        std::memset(pair_colours_checked, 0, sizeof pair_colours_checked);
        pair_colours_pass = 1;
    }
}

const uint32_t* pair_colours_check(uint32_t p) {
    const int32_t bank = palette_bank;
    const uint32_t* colours = &host_palette[bank][16 * p];
    uint32_t* table = pair_colour_table[bank][p];
    uint32_t* source = pair_colours_source[bank][p];
    pair_colours_checked[bank][p] = pair_colours_pass;
    // (All zero at the start, as a table built from zero colours is.)
    uint32_t differ = 0;
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) differ |= source[i] ^ colours[i];
    if (differ == 0) return table;
    for (int i = 0; i < 16; ++i) source[i] = colours[i];
    // Colour 0 is transparent: its half of a pair stays 0.
    for (uint32_t high = 0; high < 16; ++high) {
        const uint32_t h = high == 0 ? 0 : (colours[high] & 0xFFFF) << 16;
        table[16 * high] = h;
        for (uint32_t low = 1; low < 16; ++low)
            table[16 * high + low] = h | (colours[low] & 0xFFFF);
    }
    return table;
}

uint16_t console_colour_to_rgb565(uint16_t w) {
    // Each channel's low bit comes from the shared bits 14-12; bit 15 (dark) is ignored.
    const uint32_t r5 = ((w >> 8) & 0xF) << 1 | ((w >> 14) & 1);
    const uint32_t g5 = ((w >> 4) & 0xF) << 1 | ((w >> 13) & 1);
    const uint32_t b5 = (w & 0xF) << 1 | ((w >> 12) & 1);
    const uint32_t g6 = (g5 << 1) | (g5 >> 4);
    return static_cast<uint16_t>(r5 << 11 | g6 << 5 | b5);
}

void build_colour_table() {
    for (uint32_t w = 0; w < colour_table.size(); ++w)
        colour_table[w] = console_colour_to_rgb565(static_cast<uint16_t>(w));
}

void palette_refresh(uint32_t index) {
    index &= 0xFFF;
    // Colour 0 of every palette is transparent and never drawn.
    if ((index & 15) == 0) return;
    host_palette[palette_bank][index] = colour_table[palette_ram[palette_bank][index] & 0x7FFF];
    pair_colours_checked[palette_bank][index >> 4] = 0;
}

void palette_select_bank(int32_t bank) {
    palette_bank = bank & 1;
}

void host_palette_rebuild() {
    for (int b = 0; b < 2; ++b)
        for (int i = 0; i < 4096; ++i)
            host_palette[b][i] = colour_table[palette_ram[b][i] & 0x7FFF];
    std::memset(pair_colours_checked, 0, sizeof pair_colours_checked);
}
