// Console palette memory and its converted RGB565 copy.
#pragma once
#include <array>
#include <cstdint>

extern std::array<uint16_t, 32768> colour_table;
extern uint16_t palette_ram[2][4096];
extern uint32_t host_palette[2][4096];
extern int32_t palette_bank;

// Refreshes the converted colour of entry index of the selected bank after the
// address map has stored a new word there.
void palette_refresh(uint32_t index);
// Selects palette bank 0 or 1 (nothing is converted).
void palette_select_bank(int32_t bank);

// RGB565 of a console colour word (bit 15 ignored).
uint16_t console_colour_to_rgb565(uint16_t word);
// Fills colour_table; run once by video_init.
void build_colour_table();
