// The sprite renderer: shrink tables, the 64 strip renderers and the sprite walk.
#pragma once
#include <array>
#include <cstdint>

#include "state/machine.h"

// Source pixel columns drawn for each horizontal shrink (row h has h + 1 set).
extern const std::array<std::array<uint8_t, 16>, 16> hshrink_pattern;

// Output lines of tile k of a sprite with vertical shrink v.
inline constexpr auto& shrink_tile_lines = machine.wiring.shrink_tile_lines;
// Source rows to advance before each output line of tile k.
// (16-byte aligned: the renderer reads the rows as words.)
inline constexpr auto& shrink_row_steps = machine.wiring.shrink_row_steps;

using StripRenderer = void (*)(uint32_t tile, uint32_t palette, uint16_t* dest, uint32_t lines,
                               const uint8_t* steps);
// Indexed by 4 * width + flip (width 1-16, flip = attribute bits 1-0); 0-3 are
// width 16 drawn a pixel at a time, without the palette's pair colours.
extern const std::array<StripRenderer, 68> strip_renderers;

void build_shrink_tables();
// Draws sprites first .. end - 1 into render_buffer, from next_blit_line down to
// min(last_line, 239).
void draw_sprites(uint32_t first, uint32_t end, int32_t last_line);

// The band renderer: render_frame draws the screen in bands of
// SPRITE_BAND_LINES buffer lines from line 16 on, each small enough to stay in
// the data cache. The sprite walk first sorts the tiles' parts into the bands
// (sprite_bands_begin, then sort_sprites_into_bands for sprites first .. end - 1
// and buffer lines top_line .. min(last_line, 239)); draw_sprite_band then draws
// band k's parts into band_pixels, a buffer of SPRITE_BAND_LINES lines of 352
// pixels laid out as render_buffer's lines 16 + SPRITE_BAND_LINES * k on.
constexpr int32_t SPRITE_BAND_LINES = 16;
void sprite_bands_begin();
void sort_sprites_into_bands(uint32_t first, uint32_t end, int32_t top_line, int32_t last_line);
void draw_sprite_band(int32_t band, uint16_t* band_pixels);

// The order a band's parts are drawn in. Front to back, the fix layer is
// drawn into the band first and records in the band's coverage (one bit per
// pixel, BAND_COVERAGE_WORDS words a line, bit c of a line being buffer column
// c) which pixels it has drawn; the parts then draw, from the last sprite to
// the first, only the pixels not covered yet. Automatic: the renderer
// chooses for each band (render_frame); the tests choose an order.
enum class BandOrder : uint8_t { Automatic, BackToFront, FrontToBack };
extern BandOrder band_order;
constexpr int32_t BAND_COVERAGE_WORDS = 12;  // 352 columns and a spare word
// The parts sorted into band k since sprite_bands_begin.
uint32_t band_part_count(int32_t band);
// Draws band k's parts front to back into band_pixels, over the coverage
// `coverage` (SPRITE_BAND_LINES lines), which records the pixels drawn.
void draw_sprite_band_front_to_back(int32_t band, uint16_t* band_pixels, uint32_t* coverage);
