// The sprite renderer: shrink tables, the 64 strip renderers and the sprite walk.
#pragma once
#include <array>
#include <cstdint>

// Source pixel columns drawn for each horizontal shrink (row h has h + 1 set).
extern const std::array<std::array<uint8_t, 16>, 16> hshrink_pattern;

// Output lines of tile k of a sprite with vertical shrink v.
extern uint8_t shrink_tile_lines[256][32];
// Source rows to advance before each output line of tile k.
// (16-byte aligned: the renderer reads the rows as words.)
alignas(16) extern uint8_t shrink_row_steps[256][32][16];

using StripRenderer = void (*)(uint32_t tile, uint32_t palette, uint16_t* dest, uint32_t lines,
                               const uint8_t* steps);
// Indexed by 4 * width + flip (width 1-16, flip = attribute bits 1-0); 0-3 unused.
extern const std::array<StripRenderer, 68> strip_renderers;

void build_shrink_tables();
// Draws sprites first .. end - 1 into render_buffer, from next_blit_line down to
// min(last_line, 239).
void draw_sprites(uint32_t first, uint32_t end, int32_t last_line);
