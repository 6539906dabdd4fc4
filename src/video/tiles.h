// Sprite and fix tile conversion into the renderers' internal format.
#pragma once
#include <array>
#include <cstdint>

#include "state/machine.h"

// The tiles' emptiness flags, kept beside the converted tiles (machine wiring).
inline constexpr std::array<uint8_t, 32768>& sprite_tile_used = machine.wiring.sprite_tile_used;
inline constexpr std::array<uint8_t, 4096>& fix_tile_class = machine.wiring.fix_tile_class;
// Each converted fix row's drawn pixels (bit i: pixel i), 8 bytes a tile.
inline constexpr std::array<uint8_t, 4096 * 8>& fix_row_pixels = machine.wiring.fix_row_pixels;

void convert_sprite_tiles(uint8_t* base, uint32_t byte_offset, uint32_t length);
void convert_fix_tiles(uint8_t* base, uint32_t doubled_offset, uint32_t length);
// The emptiness flags again from converted tiles (after a state is loaded).
void tile_flags_rebuild(const uint8_t* spr_ram, const uint8_t* fix_ram);
