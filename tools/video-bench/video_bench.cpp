// Draws a heavy and a typical scene through render_frame, for instruction
// counting under callgrind (see run-bench.sh) or qemu-arm (scripts/bench-arm),
// and prints a hash of the screen so that two builds can be compared.
//   video-bench heavy|typical FRAMES
// `video-bench check` draws random rows through every strip renderer and the
// fix layer and compares them pixel by pixel with a plain drawing of the same
// rows; it is meant for builds that the test suite does not run on (ARM).
#include <array>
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

// Patterns of tiles 0 to 7, kept so that count_block can ask for a pixel without decoding tile
// memory. A tile passed to count_block must be below 8 and made beforehand, since calling an empty
// std::function throws.
std::vector<Pattern> tile_patterns(8);
// Totals that count_block adds up while a scene is built; they describe one frame, however many
// are rendered.
uint64_t covered = 0, opaque = 0;
uint32_t seed = 12345;

// Returns 0 to n - 1 for a positive n. The low 8 bits of the state are dropped because in a
// generator with a power of two modulus they repeat after short periods.
int random_below(int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
}

// Builds a tile from a function that gives the colour 0 to 15 of each pixel: first as bit planes,
// then converted in place to the packed form that the renderers and sprite_pixel read.
void make_sprite_tile(uint32_t tile, const Pattern& p) {
    // The stored copy keeps the captures of the pattern. check_strips passes one that refers to a
    // local array, so such a copy must not be called once that trial is over.
    if (tile < tile_patterns.size()) tile_patterns[tile] = p;
    uint8_t* out = mem.spr_ram + 128 * tile;
    std::memset(out, 0, 128);
    for (int r = 0; r < 16; ++r)
        for (int x = 0; x < 16; ++x) {
            const int c = p(x, r);
            // The left 8 pixels of a row lie in the second 64 bytes of the tile and the right 8 in
            // the first, 4 bytes per row. Within a byte the leftmost pixel is bit 0.
            uint8_t* g = out + (x < 8 ? 0x40 : 0) + 4 * r;
            const int bit = x & 7;
            // The four bytes hold colour bits 1, 0, 3 and 2 in that order, so colour 5 sets its
            // pixel in g[3] and g[1].
            if (c & 8) g[2] |= 1 << bit;
            if (c & 4) g[3] |= 1 << bit;
            if (c & 2) g[0] |= 1 << bit;
            if (c & 1) g[1] |= 1 << bit;
        }
    convert_sprite_tiles(mem.spr_ram, 128 * tile, 128);
}

void make_fix_tile(uint32_t tile, const Pattern& p) {
    // Each byte holds two neighbouring pixels, the left one in the low nibble, and the 8 rows of a
    // pixel pair are stored together. Pixel 5 of row 2 belongs to pair 2, which starts at 0x00, so
    // it goes into the high nibble of byte 2.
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
    // t counts screen lines from the top of the block. After tiles 15 and 31 it also skips 2 *
    // (255 - v) lines in which nothing is drawn, none at v 255. The size is tested after a whole
    // tile, so the last tile is counted in full.
    int t = 0;
    for (int j = 0; j < 32; ++j) {
        const int lines = shrink_tile_lines[v][j];
        int row = 0;
        for (int i = 0; i < lines; ++i) {
            // The table holds steps, not row numbers, so the source row is their running sum.
            row += shrink_row_steps[v][j][i];
            for (int c = 0; c < columns; ++c) {
                const int h = widths_total_h[c];
                // A width value h draws h + 1 pixels; the nonzero entries of hshrink_pattern[h]
                // mark which of the 16 source columns they come from.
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

// Writes one sprite into video memory, with the same tile and palette in all 32 entries of its
// map. That is what allows count_block to work from a single tile number.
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
        // Drawn apart so that every compiler makes the same scene.
        const int line = random_below(193);
        // x stays at or below 304 and line at or below 192, so a block of 16 by 32 pixels is
        // wholly on screen, as count_block assumes.
        set_sprite(n, random_below(305), line, 2, 15, 255, false, 1, n % 256);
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
        // Coordinates are doubled so that the centre of the tile, 7.5, becomes a whole number; the
        // opaque part is a disc around it.
        const int dx = 2 * x - 15, dy = 2 * y - 15;
        return dx * dx + dy * dy < 150 ? 1 + (x + 2 * y) % 15 : 0;
    });
    uint32_t n = 0;
    int widths[20];
    for (int c = 0; c < 20; ++c) {
        // Only the first column stands by itself; the other 19 carry the chain bit. Together they
        // are 320 pixels wide and 14 tiles, or 224 lines, high, so they are counted as one block
        // with 20 widths.
        set_sprite(n++, 0, 0, 14, 15, 255, c != 0, 2, 1);
        widths[c] = 15;
    }
    count_block(2, 14, 255, widths, 20);
    for (int i = 0; i < 45; ++i) {
        // Drawn apart so that every compiler makes the same scene.
        const int line = random_below(161);
        set_sprite(n++, random_below(305), line, 4, 15, 255, false, 3, 2 + i % 8);
        int h = 15;
        count_block(3, 4, 255, &h, 1);
    }
    // Shrunk objects further away: 11 pixels wide at v 160.
    for (int i = 0; i < 40; ++i) {
        // Drawn apart so that every compiler makes the same scene.
        const int line = random_below(150);
        set_sprite(n++, random_below(305), line, 4, 10, 160, false, 3, 10 + i % 8);
        int h = 10;
        count_block(3, 4, 160, &h, 1);
    }
    // Text over a third of the fix layer.
    make_fix_tile(1, [](int x, int y) {
        return (x == 1 || y == 1 || (y == 4 && x < 5)) && x < 7 && y < 7 ? 3 : 0;
    });
    int cells = 0;
    // Each column takes 10 cells, rows 2 to 29 in steps of 3. The limit of 374 fills 37 columns
    // and 4 cells of the next, about a third of the 40 by 28 cells in view.
    for (int x = 0; x < 40; ++x)
        for (int y = 2; y < 30 && cells < 374; y += 3, ++cells)
            vram[0x7000 + 32 * x + y] = static_cast<uint16_t>(0x2001);
}

// ---- check mode ----

uint32_t check_seed = 1;
// The checks have a generator of their own, so their draws do not disturb the scene one. Returns 0
// to n - 1; n must not be 0.
uint32_t check_random(uint32_t n) {
    check_seed = check_seed * 1103515245u + 12345u;
    return (check_seed >> 8) % n;
}

// Colour of pixel x of row r of a converted sprite tile.
int sprite_pixel(uint32_t tile, int x, int r) {
    // A converted row takes 8 bytes with two pixels each, the left one in the low nibble: pixel 5
    // is the high nibble of byte 2.
    const uint8_t b = mem.spr_ram[128 * tile + 8 * r + x / 2];
    return (b >> (4 * (x & 1))) & 15;
}

// A row of 16 colours: 0 all transparent, 1 all opaque, 2 opaque only on the
// drawn columns, 3 random with holes, 4 one hole.
void random_row(int kind, const std::array<uint8_t, 16>& columns, int* row) {
    const int hole = static_cast<int>(check_random(16));
    for (int s = 0; s < 16; ++s) {
        // Colours start at 1, so zeros appear only where the kind asks for them. In kind 2 they
        // fall just on columns that shrinking leaves out, which gives a row that is opaque as
        // drawn but not as stored.
        const int colour = 1 + static_cast<int>(check_random(15));
        switch (kind) {
            case 0:
                row[s] = 0;
                break;
            case 1:
                row[s] = colour;
                break;
            case 2:
                row[s] = columns[s] ? colour : 0;
                break;
            case 3:
                row[s] = check_random(3) == 0 ? 0 : colour;
                break;
            default:
                row[s] = s == hole ? 0 : colour;
                break;
        }
    }
}

// Draws random tiles through each strip renderer and, pixel by pixel, into expected, then compares
// the whole buffers. Returns the number of failed trials and stops at 10.
int check_strips() {
    std::vector<uint16_t> expected(352 * 256);
    int failures = 0;
    for (int trial = 0; trial < 3000 && failures < 10; ++trial) {
        // Widths 1-16, then width 16 again through the renderers that draw it
        // without pair colours (entries 0-3).
        const int variant = trial % 17;
        const int width = variant == 16 ? 16 : variant + 1;
        // 17 variants and 4 flips repeat every 68 trials, so 3000 trials reach each pair at least
        // 44 times. Trial 40 has variant 6, hence width 7, flip 2 and renderer 4 * 7 + 2 = 30.
        const int flip = (trial / 17) % 4;
        const int renderer = (variant == 16 ? 0 : 4 * width) + flip;
        const auto& columns = hshrink_pattern[width - 1];
        const uint32_t tile = 1 + check_random(32000);
        int pixels[16][16];
        for (auto& row : pixels) random_row(static_cast<int>(check_random(5)), columns, row);
        make_sprite_tile(tile, [&](int x, int y) { return pixels[y][x]; });
        uint8_t steps[16] = {};
        uint32_t lines = 0;
        // Two trials in three take their steps from the shrink tables, at v 255 or at a random v.
        // The third makes up its own, where 0 repeats a row, 1 moves to the next and 2 leaves one
        // out.
        if (trial % 3 != 0) {
            const uint32_t v = trial % 3 == 1 ? 255 : check_random(256), k = check_random(32);
            lines = shrink_tile_lines[v][k];
            std::memcpy(steps, shrink_row_steps[v][k], 16);
        } else {
            int row = 0;
            while (lines < 16) {
                const int step = static_cast<int>(check_random(3));
                // The running row must stay within the 16 rows of the tile, so the strip ends
                // early when the next step would leave it.
                if (row + step > 15) break;
                steps[lines++] = static_cast<uint8_t>(step);
                row += step;
            }
        }
        const uint32_t palette = check_random(256);
        const int x = static_cast<int>(check_random(337));
        const int y = static_cast<int>(check_random(240 - 15));
        // A vertical flip starts on the bottom line and works upwards: with y 10 and 16 lines it
        // runs from 25 to 10.
        const int start = (flip & 2) ? y + static_cast<int>(lines) - 1 : y;
        // Both buffers get the same random background, so a transparent pixel drawn by mistake or
        // a write outside the strip shows up as a difference.
        for (int by = 0; by < 256; ++by)
            for (int bx = 0; bx < 352; ++bx)
                buffer_line[by][bx] = expected[352 * by + bx] =
                    static_cast<uint16_t>(check_random(65536));
        // Lists the source columns that survive shrinking, from left to right. The drawing below
        // takes exactly width of them, backwards for a horizontal flip.
        int sel[16], n = 0;
        for (int s = 0; s < 16; ++s)
            if (columns[s]) sel[n++] = s;
        int row = 0;
        for (uint32_t i = 0; i < lines; ++i) {
            row += steps[i];
            const int line = (flip & 2) ? start - static_cast<int>(i) : start + static_cast<int>(i);
            for (int c = 0; c < width; ++c) {
                const int colour =
                    sprite_pixel(tile, (flip & 1) ? sel[width - 1 - c] : sel[c], row);
                if (colour != 0)
                    expected[352 * line + x + c] =
                        static_cast<uint16_t>(host_palette[palette_bank][16 * palette + colour]);
            }
        }
        strip_renderers[renderer](tile, palette, buffer_line[start] + x, lines, steps);
        // Row 0 is indexed through the whole buffer as one run of pixels. The first difference
        // ends the comparison, so a trial counts as one failure at most.
        for (int i = 0; i < 352 * 256; ++i)
            if (buffer_line[0][i] != expected[i]) {
                std::printf("strip width %d flip %d trial %d: pixel %d,%d is %04x, not %04x\n",
                            width, flip, trial, i % 352, i / 352, buffer_line[0][i], expected[i]);
                ++failures;
                break;
            }
    }
    return failures;
}

// Pixel i of the 320x240 screen, counted line after line.
uint16_t& screen_at(int i) {
    return video_screen.pixels[i / 320 * video_screen.pitch + i % 320];
}

int check_fix_layer() {
    static const std::array<uint8_t, 16> all = hshrink_pattern[15];
    int failures = 0;
    for (int round = 0; round < 20 && failures < 10; ++round) {
        for (uint32_t t = 1; t < 64; ++t) {
            // Rows are 16 wide because random_row fills 16 entries; the tile uses the first 8.
            int pixels[8][16];
            for (auto& row : pixels)
                random_row(t % 4 == 0 ? 1 : static_cast<int>(check_random(5)), all, row);
            make_fix_tile(t, [&](int x, int y) { return pixels[y][x]; });
        }
        std::vector<uint16_t> expected(320 * 240);
        for (int i = 0; i < 320 * 240; ++i)
            screen_at(i) = expected[i] = static_cast<uint16_t>(check_random(65536));
        for (int column = 0; column < 40; ++column)
            for (int row = 0; row < 32; ++row) {
                const uint16_t entry =
                    static_cast<uint16_t>(check_random(16) << 12 | check_random(64));
                vram[0x7000 + 32 * column + row] = entry;
                const uint32_t tile = entry & 0xFFF;
                if (row < 2 || row > 29 || fix_tile_class[tile] == 0) continue;
                for (int ty = 0; ty < 8; ++ty)
                    for (int tx = 0; tx < 8; ++tx) {
                        const uint8_t byte = mem.fix_ram[32 * tile + 4 * ty + tx / 2];
                        const int colour = (byte >> (4 * (tx & 1))) & 15;
                        if (colour != 0)
                            expected[320 * (8 + 8 * (row - 2) + ty) + 8 * column + tx] =
                                static_cast<uint16_t>(
                                    host_palette[palette_bank][16 * (entry >> 12) + colour]);
                    }
            }
        draw_fix_layer();
        for (int i = 0; i < 320 * 240; ++i)
            if (screen_at(i) != expected[i]) {
                std::printf("fix layer round %d: pixel %d,%d is %04x, not %04x\n", round, i % 320,
                            i / 320, screen_at(i), expected[i]);
                ++failures;
                break;
            }
    }
    return failures;
}

// Random crowded scenes under a random fix layer, drawn back to front and
// front to back: the screens must be the same.
int check_band_orders() {
    // Tiles 1 to 5 are transparent where the remainder of 11 is below 1, 3, 5, 7 and 9, so the
    // holes grow with the number. Tile 6 is a single opaque colour.
    for (uint32_t t = 1; t <= 6; ++t)
        make_sprite_tile(t, [k = static_cast<int>(t)](int x, int y) {
            if (k == 6) return 9;
            return (x * 7 + y * 3 + k) % 11 < 2 * k - 1 ? 0 : (x + k * y) % 15 + 1;
        });
    for (uint32_t t = 1; t <= 4; ++t)
        make_fix_tile(t, [k = static_cast<int>(t)](int x, int y) {
            if (k == 4) return 3;
            return (x + 2 * y + k) % (k + 2) == 0 ? 0 : (x * y + 1) % 15 + 1;
        });
    std::vector<uint16_t> expected(320 * 240);
    int failures = 0;
    for (int scene = 0; scene < 30 && failures == 0; ++scene) {
        for (uint32_t n = 0; n < 381; ++n) {
            const uint32_t kind = check_random(10);
            // One sprite in ten gets size 33, one more than the 32 tiles of its map. Chaining
            // needs a kind below 3, so these are never chained, and neither is sprite 0, which has
            // no predecessor.
            const int size = kind == 9 ? 33 : 1 + static_cast<int>(check_random(4));
            const int v = check_random(3) == 0 ? static_cast<int>(check_random(256)) : 255;
            const int h = check_random(2) ? 15 : static_cast<int>(check_random(16));
            set_sprite(n, static_cast<int>(check_random(336)), static_cast<int>(check_random(240)),
                       size, h, v, n > 0 && kind < 3, 1 + check_random(6), 1 + check_random(7));
            // Replaces the uniform map that set_sprite wrote, so that opaque and transparent
            // tiles, palettes and the two lowest attribute bits vary within a sprite.
            for (int k = 0; k < 32; ++k) {
                vram[64 * n + 2 * k] = static_cast<uint16_t>(1 + check_random(6));
                vram[64 * n + 2 * k + 1] =
                    static_cast<uint16_t>((1 + check_random(7)) << 8 | check_random(4));
            }
        }
        // In odd scenes the fix layer has no holes in the middle of the
        // screen: the renderer's own choice then draws some bands front to
        // back and the others back to front, and passes between the two.
        for (int i = 0; i < 40 * 32; ++i) {
            const bool hole =
                check_random(3) == 0 && !(scene % 2 == 1 && i % 32 >= 8 && i % 32 < 20);
            vram[0x7000 + i] =
                hole ? 0 : static_cast<uint16_t>(check_random(16) << 12 | (1 + check_random(4)));
        }
        // Every third scene starts drawing at a random line from 16 to 239, the others at 16.
        const int blit_line = scene % 3 == 0 ? 16 + static_cast<int>(check_random(224)) : 16;
        // Back to front has to come first, because its screen becomes the expected one for the
        // other two orders.
        for (const BandOrder order :
             {BandOrder::BackToFront, BandOrder::FrontToBack, BandOrder::Automatic}) {
            band_order = order;
            // Screen, render buffer and start line are set again for each order, so that the three
            // runs begin from the same state and differ in the order alone.
            for (int i = 0; i < 320 * 240; ++i) screen_at(i) = 0;
            clear_render_buffer();  // the frame's background: the current one
            next_blit_line = blit_line;
            render_frame(264);
            for (int i = 0; i < 320 * 240 && failures == 0; ++i) {
                if (order == BandOrder::BackToFront)
                    expected[i] = screen_at(i);
                else if (screen_at(i) != expected[i]) {
                    std::printf("band orders, scene %d, %s: pixel %d,%d is %04x, not %04x\n", scene,
                                order == BandOrder::FrontToBack ? "front to back" : "automatic",
                                i % 320, i / 320, screen_at(i), expected[i]);
                    ++failures;
                }
            }
        }
    }
    // Reached after a failure too, since the loops end by their conditions and do not return, so
    // the forced order does not outlast the check.
    band_order = BandOrder::Automatic;
    return failures;
}

// Uses the FNV-1a constants but takes in whole 16-bit pixels instead of bytes, so the value can be
// compared only with other results of this function.
uint32_t screen_hash() {
    uint32_t h = 2166136261u;
    for (int i = 0; i < 320 * 240; ++i) h = (h ^ screen_at(i)) * 16777619u;
    return h;
}

}  // namespace

int main(int argc, char** argv) {
    const bool check = argc == 2 && !std::strcmp(argv[1], "check");
    if (!check &&
        (argc != 3 || (std::strcmp(argv[1], "heavy") && std::strcmp(argv[1], "typical")))) {
        std::fprintf(stderr, "usage: video-bench heavy|typical FRAMES, or video-bench check\n");
        return 2;
    }
    const int frames = check ? 0 : std::atoi(argv[2]);
    // Has to be set before screen_open, since SDL reads the variable when it starts its video
    // driver.
    setenv("SDL_VIDEODRIVER", "dummy", 1);  // no window: frames go to the surface only
    if (!screen_open(1)) return 1;
    if (!video_init()) return 1;
    for (uint32_t i = 0; i < 4096; ++i) {
        // The product wraps at 32 bits and its top 15 bits become the colour, which spreads
        // neighbouring entries far apart: entry 1 gets 0x4F1B. The loop covers 256 palettes of 16
        // colours.
        palette_ram[0][i] = static_cast<uint16_t>((i * 2654435761u) >> 17);
        palette_refresh(i);
    }
    if (check) {
        // All three checks run even if an earlier one fails. They share one random sequence, so
        // changing the draws in one also changes the cases of those after it.
        const int strips = check_strips(), fix = check_fix_layer(), orders = check_band_orders();
        std::printf("strip renderers: %s\nfix layer: %s\nband orders: %s\n",
                    strips ? "FAILED" : "ok", fix ? "FAILED" : "ok", orders ? "FAILED" : "ok");
        std::printf("%d passed, %d failed\n", (strips == 0) + (fix == 0) + (orders == 0),
                    (strips != 0) + (fix != 0) + (orders != 0));
        video_shutdown();
        return strips || fix || orders ? 1 : 0;
    }
    if (!std::strcmp(argv[1], "heavy"))
        heavy_scene();
    else
        typical_scene();
    std::printf("scene: %s\n", argv[1]);
    std::printf("covered sprite pixels: %llu\n", static_cast<unsigned long long>(covered));
    std::printf("opaque sprite pixels: %llu\n", static_cast<unsigned long long>(opaque));
    // The same scene is drawn each time, so FRAMES sets the amount of work and not the picture.
    // With 0 frames the hash covers a screen that no scene was drawn to.
    for (int f = 0; f < frames; ++f) render_frame(264);
    std::printf("screen hash: %08x\n", screen_hash());
    video_shutdown();
    return 0;
}
