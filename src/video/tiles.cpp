// Sprite and fix tiles: conversion from the console's planar formats into the
// packed 4-bit rows that the renderers read, and the per-tile emptiness flags.
#include "video/tiles.h"

#include <cstring>

namespace {

constexpr uint32_t SPRITE_TILES = 32768;
constexpr uint32_t SPRITE_TILE_BYTES = 128;
constexpr uint32_t FIX_TILES = 4096;
constexpr uint32_t FIX_TILE_BYTES = 32;

// spread_bits[b] puts bit x of b at bit 4x, so one bit plane becomes one bit of
// every nibble of a row word.
constexpr std::array<uint32_t, 256> make_spread_bits() {
    std::array<uint32_t, 256> t{};
    for (uint32_t b = 0; b < 256; ++b)
        for (uint32_t x = 0; x < 8; ++x)
            if (b & (1u << x)) t[b] |= 1u << (4 * x);
    return t;
}
constexpr auto spread_bits = make_spread_bits();

// Four bit-plane bytes b0..b3 of one half row: colour = b2 << 3 | b3 << 2 | b0 << 1 | b1.
inline uint32_t planes_to_row(const uint8_t* p) {
    return spread_bits[p[2]] << 3 | spread_bits[p[3]] << 2 | spread_bits[p[0]] << 1 |
           spread_bits[p[1]];
}

void convert_one_sprite_tile(uint8_t* tile, uint8_t& used) {
    uint8_t scratch[SPRITE_TILE_BYTES];
    std::memcpy(scratch, tile, sizeof scratch);
    uint32_t any = 0;
    for (uint32_t r = 0; r < 16; ++r) {
        const uint32_t left = planes_to_row(scratch + 0x40 + 4 * r);
        const uint32_t right = planes_to_row(scratch + 4 * r);
        std::memcpy(tile + 8 * r, &left, 4);
        std::memcpy(tile + 8 * r + 4, &right, 4);
        any |= left | right;
    }
    used = any != 0 ? 1 : 0;
}

// A converted tile's class (0 empty, 1 every pixel drawn, 2 mixed) and its
// rows' drawn pixels: byte j of a row holds pixels 2j (low nibble) and 2j + 1.
uint8_t fix_tile_flags(const uint8_t* tile, uint8_t* row_pixels) {
    uint32_t non_zero = 0;
    for (uint32_t y = 0; y < 8; ++y) {
        uint32_t drawn = 0;
        for (uint32_t j = 0; j < 4; ++j) {
            const uint8_t b = tile[4 * y + j];
            drawn |= ((b & 0x0F) != 0 ? 1u : 0u) << (2 * j);
            drawn |= ((b & 0xF0) != 0 ? 2u : 0u) << (2 * j);
        }
        row_pixels[y] = static_cast<uint8_t>(drawn);
        non_zero += static_cast<uint32_t>(__builtin_popcount(drawn));
    }
    return non_zero == 0 ? 0 : (non_zero == 64 ? 1 : 2);
}

void convert_one_fix_tile(uint8_t* tile, uint32_t t) {
    uint8_t scratch[FIX_TILE_BYTES];
    std::memcpy(scratch, tile, sizeof scratch);
    for (uint32_t y = 0; y < 8; ++y) {
        const uint8_t row[4] = {scratch[0x10 + y], scratch[0x18 + y], scratch[y],
                                scratch[0x08 + y]};
        std::memcpy(tile + 4 * y, row, 4);
    }
    fix_tile_class[t] = fix_tile_flags(tile, &fix_row_pixels[8 * t]);
}

}  // namespace

void tile_flags_rebuild(const uint8_t* spr_ram, const uint8_t* fix_ram) {
    for (uint32_t t = 0; t < SPRITE_TILES; ++t) {
        const uint8_t* tile = spr_ram + t * SPRITE_TILE_BYTES;
        uint64_t any = 0;
        for (uint32_t i = 0; i < SPRITE_TILE_BYTES; i += 8) {
            uint64_t w;
            std::memcpy(&w, tile + i, 8);
            any |= w;
        }
        sprite_tile_used[t] = any != 0 ? 1 : 0;
    }
    for (uint32_t t = 0; t < FIX_TILES; ++t)
        fix_tile_class[t] = fix_tile_flags(fix_ram + t * FIX_TILE_BYTES, &fix_row_pixels[8 * t]);
}

void convert_sprite_tiles(uint8_t* base, uint32_t byte_offset, uint32_t length) {
    // Tiles past the end of sprite memory are never touched, whatever the caller asks.
    uint32_t first = byte_offset / SPRITE_TILE_BYTES;
    uint32_t count = length / SPRITE_TILE_BYTES;
    if (first >= SPRITE_TILES) return;
    if (count > SPRITE_TILES - first) count = SPRITE_TILES - first;
    uint8_t* tile = base + byte_offset;
    for (uint32_t i = 0; i < count; ++i, tile += SPRITE_TILE_BYTES)
        convert_one_sprite_tile(tile, sprite_tile_used[first + i]);
}

void convert_fix_tiles(uint8_t* base, uint32_t doubled_offset, uint32_t length) {
    // The offset counts upload-window words; each fix byte takes one word there.
    const uint32_t byte_offset = doubled_offset / 2;
    const uint32_t first = doubled_offset / 64;
    if (first >= FIX_TILES || byte_offset >= FIX_TILES * FIX_TILE_BYTES) return;
    // ceil(length / 32) tiles, stopping at the end of fix memory.
    uint32_t count = length / FIX_TILE_BYTES + (length % FIX_TILE_BYTES != 0);
    const uint32_t room = (FIX_TILES * FIX_TILE_BYTES - byte_offset) / FIX_TILE_BYTES;
    if (count > room) count = room;
    if (count > FIX_TILES - first) count = FIX_TILES - first;
    uint8_t* tile = base + byte_offset;
    for (uint32_t i = 0; i < count; ++i, tile += FIX_TILE_BYTES)
        convert_one_fix_tile(tile, first + i);
}
