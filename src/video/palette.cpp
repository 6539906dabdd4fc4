// Minimal stand-in until the palette lands.
#include "video/palette.h"

std::array<uint16_t, 32768> colour_table{};
uint16_t palette_ram[2][4096] = {};
uint32_t host_palette[2][4096] = {};
int32_t palette_bank = 0;

void palette_refresh(uint32_t) {}
void palette_select_bank(int32_t bank) { palette_bank = bank & 1; }
