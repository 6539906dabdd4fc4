// A video test bench: the display surface on SDL's dummy driver, sprite and fix memories of the
// test's own, and helpers that build scenes in VRAM, palette RAM and tiles.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "support/test_screen.h"
#include "machine/frame_loop.h"
#include "machine/game_start.h"
#include "common/machine_values.h"
#include "common/memory.h"
#include "video/loading.h"
#include "video/screen.h"
#include "video/skin_picture.h"
#include "video/lspc.h"
#include "video/palette.h"
#include "video/sprites.h"
#include "video/tiles.h"
#include "video/video.h"

// The scenes' pseudo-random numbers: the same sequence from the same seed
// on every build.
struct SceneRandom {
    uint32_t seed;
    uint32_t below(uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    }
};

// Pixel colour of a tile, 0-15, given the pixel's column x and row y.
using TilePattern = std::function<int(int x, int y)>;

// Encodes a 16x16 picture in the console's sprite tile format (as a SPR file holds it).
inline void encode_sprite_tile(uint8_t* out, const TilePattern& pattern) {
    std::memset(out, 0, 128);
    for (int r = 0; r < 16; ++r)
        for (int px = 0; px < 16; ++px) {
            const int c = pattern(px, r);
            // Pixels 0-7 are in the second 64 bytes, pixels 8-15 in the first.
            uint8_t* g = out + (px < 8 ? 0x40 : 0) + 4 * r;
            const int bit = px & 7;
            if (c & 8) g[2] |= 1 << bit;
            if (c & 4) g[3] |= 1 << bit;
            if (c & 2) g[0] |= 1 << bit;
            if (c & 1) g[1] |= 1 << bit;
        }
}

// Encodes an 8x8 picture in the console's fix tile format.
inline void encode_fix_tile(uint8_t* out, const TilePattern& pattern) {
    static constexpr int column_byte[4] = {0x10, 0x18, 0x00, 0x08};
    std::memset(out, 0, 32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            out[column_byte[x / 2] + y] |=
                static_cast<uint8_t>((pattern(x, y) & 15) << (4 * (x & 1)));
}

class VideoTest : public ::testing::Test {
protected:

    void SetUp() override {
        ASSERT_TRUE(open_test_screen());
        memory_clear();
        render_mode = 2;
        game_ngh = 0;
        skip_frame = 0;
        frame_loop_line = 1;
        lspc = LspcState{};
        render_anim_timer = 0;
        ASSERT_EQ(video_init(), 1);
        band_order = BandOrder::Automatic;
        fix_tile_class.fill(0);
        surface_fill(video_screen, 0);
    }

    void TearDown() override {
        band_order = BandOrder::Automatic;
        title_picture = Picture{};
    }

    // Writes and converts one sprite tile.
    static void make_sprite_tile(uint32_t tile, const TilePattern& pattern) {
        encode_sprite_tile(mem.spr_ram + 128 * tile, pattern);
        convert_sprite_tiles(mem.spr_ram, 128 * tile, 128);
    }
    static void make_fix_tile(uint32_t tile, const TilePattern& pattern) {
        encode_fix_tile(mem.fix_ram + 32 * tile, pattern);
        convert_fix_tiles(mem.fix_ram, 64 * tile, 32);
    }

    // Stores a colour word in the selected bank as the address map does.
    static void set_colour(uint32_t index, uint16_t word) {
        palette_ram[palette_bank][index] = word;
        palette_refresh(index);
    }
    // Palette p gets 15 distinct colours: a hue ramp, brighter with the colour index.
    static void make_ramp_palette(uint32_t p, int hue) {
        for (int i = 1; i < 16; ++i) {
            const int hi = i, lo = 15 - i;
            uint16_t r = 0, g = 0, b = 0;
            switch (hue % 3) {
                case 0:
                    r = hi, g = lo, b = i / 2;
                    break;
                case 1:
                    g = hi, b = lo, r = i / 2;
                    break;
                default:
                    b = hi, r = lo, g = i / 2;
                    break;
            }
            set_colour(16 * p + i, static_cast<uint16_t>(r << 8 | g << 4 | b));
        }
    }
    static void set_background(uint16_t word) { set_colour(4095, word); }

    // One sprite's control words. tiles/attributes give SCB1 for tiles 0...
    static void set_sprite(uint32_t n, int x, int y, int size, int h, int v, bool chain,
                           const std::vector<uint16_t>& tiles, const std::vector<uint16_t>& attrs) {
        for (size_t k = 0; k < tiles.size(); ++k) {
            vram[64 * n + 2 * k] = tiles[k];
            vram[64 * n + 2 * k + 1] = attrs[k];
        }
        vram[0x8000 + n] = static_cast<uint16_t>(h << 8 | v);
        vram[0x8200 + n] = static_cast<uint16_t>(y << 7 | (chain ? 0x40 : 0) | size);
        vram[0x8400 + n] = static_cast<uint16_t>(x << 7);
    }
    // Y position that puts a sprite's top on visible line `line`.
    static int y_for_line(int line) { return (496 - line) & 511; }

    static void set_fix(int column, int row, uint16_t entry) {
        vram[0x7000 + 32 * column + row] = entry;
    }

    static uint16_t screen_pixel(int x, int y) {
        return video_screen.pixels[y * video_screen.pitch + x];
    }
    static uint16_t buffer_pixel(int bx, int by) { return buffer_line[by][bx]; }
    // RGB565 of colour c of palette p in the selected bank.
    static uint16_t colour_of(uint32_t p, uint32_t c) {
        return static_cast<uint16_t>(host_palette[palette_bank][16 * p + c]);
    }
};

// Tile pictures used by the scenes.
inline int column_ramp(int x, int) {
    return x;
}  // column 0 transparent
inline int row_ramp(int, int y) {
    return y % 15 + 1;
}  // rows 0 and 15 share colour 1
inline int solid(int, int) {
    return 5;
}
// A letter F with a coloured foot: no symmetry, so every flip shows.
inline int letter_f(int x, int y) {
    static const char* rows[16] = {
        "................", ".77777777777777.", ".77777777777777.", ".77.............",
        ".77.............", ".77.............", ".7799999999.....", ".7799999999.....",
        ".77.............", ".77.............", ".77.............", ".77.............",
        ".77.............", ".77.............", ".DDDDD..........", "................",
    };
    const char c = rows[y][x];
    return c == '.' ? 0 : (c >= 'A' ? c - 'A' + 10 : c - '0');
}
// An 8x8 F for the fix layer.
inline int letter_f_fix(int x, int y) {
    static const char* rows[8] = {"........", ".666666.", ".66.....", ".66.....",
                                  ".6666...", ".66.....", ".66.....", "........"};
    return rows[y][x] == '.' ? 0 : rows[y][x] - '0';
}
