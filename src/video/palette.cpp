// Console palette memory, its converted RGB565 copy and the colour table.
#include "video/palette.h"

std::array<uint16_t, 32768> colour_table{};
uint16_t palette_ram[2][4096] = {};
uint32_t host_palette[2][4096] = {};
int32_t palette_bank = 0;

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
}

void palette_select_bank(int32_t bank) {
    palette_bank = bank & 1;
}
