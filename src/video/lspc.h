// The LSPC video controller: its registers and video RAM.
#pragma once
#include <array>
#include <cstdint>

#include "state/machine.h"

// A line lasts this many of the video controller's pixel clocks (the raster
// timer counts them).
constexpr uint32_t LSPC_CLOCKS_PER_LINE = 384;
// Sprites in the sprite list.
constexpr uint32_t SPRITE_COUNT = 384;

// The registers and video RAM live in the machine record.
inline constexpr LspcState& lspc = machine.state.video.lspc;
inline constexpr std::array<uint16_t, 65536>& vram = machine.state.video.vram;

uint16_t lspc_read(uint32_t word_address, uint16_t keep_mask);
void lspc_write(uint32_t word_address, uint16_t data, uint16_t keep_mask);
