// Console palette memory and its converted RGB565 copy.
#pragma once
#include <array>
#include <cstdint>

#include "state/machine.h"

// Palette RAM and its bank are the machine's state; the converted colours
// (colour_table, host_palette and the pair colours) its wiring.
inline constexpr auto& colour_table = machine.wiring.colour_table;
inline constexpr auto& palette_ram = machine.state.video.palette_ram;
inline constexpr auto& host_palette = machine.wiring.host_palette;
inline constexpr int32_t& palette_bank = machine.state.video.palette_bank;

// Refreshes the converted colour of entry index of the selected bank after the
// address map has stored a new word there.
void palette_refresh(uint32_t index);
// Both banks' converted colours again from palette_ram (after a state is
// loaded); every palette's pair colours are checked again before their next use.
void host_palette_rebuild();
// Selects palette bank 0 or 1 (nothing is converted).
void palette_select_bank(int32_t bank);

// Two pixels' colours in one word, for renderers that store two pixels at
// once: entry b of a palette holds the colour of nibble b & 15 in its low half
// and that of nibble b >> 4 in its high half (so a byte of a packed tile row
// gives both pixels); the half of a nibble 0 (transparent) is 0. Each
// palette's 256 entries are built from host_palette when a renderer first asks
// for them and checked against it again in every drawing pass, because
// host_palette is also written directly (game loading, save states, power-on).
inline constexpr auto& pair_colour_table = machine.wiring.pair_colour_table;
inline constexpr auto& pair_colours_checked = machine.wiring.pair_colours_checked;
inline constexpr uint32_t& pair_colours_pass = machine.wiring.pair_colours_pass;
// Starts a drawing pass: each palette's pair colours are checked before their next use.
void pair_colours_new_pass();
// Checks (and if need be rebuilds) palette p's pair colours in the selected bank.
const uint32_t* pair_colours_check(uint32_t p);
// Palette p's pair colours in the selected bank, as host_palette holds it.
inline const uint32_t* pair_colours(uint32_t p) {
    if (pair_colours_checked[palette_bank][p] == pair_colours_pass)
        return pair_colour_table[palette_bank][p];
    return pair_colours_check(p);
}

// RGB565 of a console colour word (bit 15 ignored).
uint16_t console_colour_to_rgb565(uint16_t word);
// Fills colour_table; run once by video_init.
void build_colour_table();
