// Draws a heavy and a typical scene through render_frame, for instruction
// counting under callgrind (see run-bench.sh). Usage: video-bench heavy|typical FRAMES
#ifdef KELVO_SDL
#include <SDL/SDL.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "common/machine_values.h"
#include "common/memory.h"
#include "video/lspc.h"
#include "video/palette.h"
#include "video/sprites.h"
#include "video/tiles.h"
#include "video/video.h"

namespace {

using Pattern = std::function<int(int, int)>;

std::vector<Pattern> tile_patterns(8);
uint64_t covered = 0, opaque = 0;
uint32_t seed = 12345;

int random_below(int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
}

void make_sprite_tile(uint32_t tile, const Pattern& p) {
    tile_patterns[tile] = p;
    uint8_t* out = mem.spr_ram + 128 * tile;
    std::memset(out, 0, 128);
    for (int r = 0; r < 16; ++r)
        for (int x = 0; x < 16; ++x) {
            const int c = p(x, r);
            uint8_t* g = out + (x < 8 ? 0x40 : 0) + 4 * r;
            const int bit = x & 7;
            if (c & 8) g[2] |= 1 << bit;
            if (c & 4) g[3] |= 1 << bit;
            if (c & 2) g[0] |= 1 << bit;
            if (c & 1) g[1] |= 1 << bit;
        }
    convert_sprite_tiles(mem.spr_ram, 128 * tile, 128);
}

void make_fix_tile(uint32_t tile, const Pattern& p) {
    static constexpr int column_byte[4] = {0x10, 0x18, 0x00, 0x08};
    uint8_t* out = mem.fix_ram + 32 * tile;
    std::memset(out, 0, 32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            out[column_byte[x / 2] + y] |= static_cast<uint8_t>((p(x, y) & 15) << (4 * (x & 1)));
    convert_fix_tiles(mem.fix_ram, 64 * tile, 32);
}

// Counts the pixels a fully visible sprite block draws, walking its tiles as the
// renderer does.
void count_block(uint32_t tile, int size, int v, int widths_total_h[], int columns) {
    int t = 0;
    for (int j = 0; j < 32; ++j) {
        const int lines = shrink_tile_lines[v][j];
        int row = 0;
        for (int i = 0; i < lines; ++i) {
            row += shrink_row_steps[v][j][i];
            for (int c = 0; c < columns; ++c) {
                const int h = widths_total_h[c];
                covered += h + 1;
                for (int s = 0; s < 16; ++s)
                    if (hshrink_pattern[h][s] && tile_patterns[tile](s, row)) ++opaque;
            }
        }
        t += lines;
        if (j == 15 || j == 31) t += 2 * (255 - v);
        if (t >= 16 * size) break;
    }
}

void set_sprite(uint32_t n, int x, int line, int size, int h, int v, bool chain, uint32_t tile,
                uint32_t palette) {
    for (int k = 0; k < 32; ++k) {
        vram[64 * n + 2 * k] = static_cast<uint16_t>(tile);
        vram[64 * n + 2 * k + 1] = static_cast<uint16_t>(palette << 8);
    }
    vram[0x8000 + n] = static_cast<uint16_t>(h << 8 | v);
    vram[0x8200 + n] = static_cast<uint16_t>(((496 - line) & 511) << 7 | (chain ? 0x40 : 0) | size);
    vram[0x8400 + n] = static_cast<uint16_t>(x << 7);
}

void heavy_scene() {
    // 380 sprites of two full-size tiles with few transparent pixels, anywhere on screen.
    make_sprite_tile(1,
                     [](int x, int y) { return (x * 5 + y * 3) % 29 == 0 ? 0 : 1 + (x + y) % 15; });
    for (uint32_t n = 0; n < 380; ++n) {
        set_sprite(n, random_below(305), random_below(193), 2, 15, 255, false, 1, n % 256);
        int h = 15;
        count_block(1, 2, 255, &h, 1);
    }
    // Every fix cell, one transparent pixel per row.
    make_fix_tile(1, [](int x, int y) { return x == y ? 0 : 1 + x; });
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 32; ++y) vram[0x7000 + 32 * x + y] = static_cast<uint16_t>(0x5001);
}

void typical_scene() {
    // A playfield of 20 opaque full-height columns chained into one block.
    make_sprite_tile(2, [](int x, int y) { return 1 + (x / 4 + y / 4) % 15; });
    // Characters: about 40% transparent.
    make_sprite_tile(3, [](int x, int y) {
        const int dx = 2 * x - 15, dy = 2 * y - 15;
        return dx * dx + dy * dy < 150 ? 1 + (x + 2 * y) % 15 : 0;
    });
    uint32_t n = 0;
    int widths[20];
    for (int c = 0; c < 20; ++c) {
        set_sprite(n++, 0, 0, 14, 15, 255, c != 0, 2, 1);
        widths[c] = 15;
    }
    count_block(2, 14, 255, widths, 20);
    for (int i = 0; i < 45; ++i) {
        set_sprite(n++, random_below(305), random_below(161), 4, 15, 255, false, 3, 2 + i % 8);
        int h = 15;
        count_block(3, 4, 255, &h, 1);
    }
    // Shrunk objects further away: 11 pixels wide at v 160.
    for (int i = 0; i < 40; ++i) {
        set_sprite(n++, random_below(305), random_below(150), 4, 10, 160, false, 3, 10 + i % 8);
        int h = 10;
        count_block(3, 4, 160, &h, 1);
    }
    // Text over a third of the fix layer.
    make_fix_tile(1, [](int x, int y) {
        return (x == 1 || y == 1 || (y == 4 && x < 5)) && x < 7 && y < 7 ? 3 : 0;
    });
    int cells = 0;
    for (int x = 0; x < 40; ++x)
        for (int y = 2; y < 30 && cells < 374; y += 3, ++cells)
            vram[0x7000 + 32 * x + y] = static_cast<uint16_t>(0x2001);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "heavy") && std::strcmp(argv[1], "typical"))) {
        std::fprintf(stderr, "usage: video-bench heavy|typical FRAMES\n");
        return 2;
    }
    const int frames = std::atoi(argv[2]);
#ifdef KELVO_SDL
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    screen = SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE);
    if (!screen) return 1;
#endif
    if (!video_init()) return 1;
    for (uint32_t i = 0; i < 4096; ++i) {
        palette_ram[0][i] = static_cast<uint16_t>((i * 2654435761u) >> 17);
        palette_refresh(i);
    }
    if (!std::strcmp(argv[1], "heavy"))
        heavy_scene();
    else
        typical_scene();
    std::printf("scene: %s\n", argv[1]);
    std::printf("covered sprite pixels: %llu\n", static_cast<unsigned long long>(covered));
    std::printf("opaque sprite pixels: %llu\n", static_cast<unsigned long long>(opaque));
    for (int f = 0; f < frames; ++f) render_frame(264);
    video_shutdown();
#ifdef KELVO_SDL
    SDL_Quit();
#endif
    return 0;
}
