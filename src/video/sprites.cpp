// The sprite renderer. Sprites are drawn into render_buffer, whose 16-pixel
// margins take every tile that passes the visibility checks, so nothing is
// clipped per pixel. Horizontal shrink is compiled into 64 strip renderers.
#include "video/sprites.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "common/memory.h"
#include "video/draw_pixels.h"
#include "video/lspc.h"
#include "video/palette.h"
#include "video/tiles.h"
#include "video/video.h"

namespace {

constexpr std::array<std::array<uint8_t, 16>, 16> make_hshrink_pattern() {
    constexpr const char* rows[16] = {
        "0000000010000000", "0000100010000000", "0000100010001000", "0010100010001000",
        "0010100010001010", "0010101010001010", "0010101010101010", "1010101010101010",
        "1010101011101010", "1011101011101010", "1011101011101011", "1011101111101011",
        "1011101111101111", "1111101111101111", "1111101111111111", "1111111111111111",
    };
    std::array<std::array<uint8_t, 16>, 16> t{};
    for (int h = 0; h < 16; ++h)
        for (int s = 0; s < 16; ++s) t[h][s] = rows[h][s] == '1';
    return t;
}

constexpr auto hshrink_table = make_hshrink_pattern();

// The ascending source columns drawn by a strip of the given width.
template <int W>
constexpr std::array<uint8_t, W> column_selection() {
    std::array<uint8_t, W> sel{};
    int c = 0;
    for (int s = 0; s < 16; ++s)
        if (hshrink_table[W - 1][s]) sel[c++] = static_cast<uint8_t>(s);
    return sel;
}

static_assert([] {
    for (int h = 0; h < 16; ++h) {
        int n = 0;
        for (int s = 0; s < 16; ++s) n += hshrink_table[h][s];
        if (n != h + 1) return false;
    }
    return true;
}());

constexpr ptrdiff_t BUFFER_PITCH = 352;  // pixels per render_buffer line

// Output column of each source column for a strip of width W (-1: not drawn).
// Horizontal flip mirrors the thinned strip.
template <int W, int FLIP>
constexpr std::array<int8_t, 16> output_columns() {
    constexpr auto sel = column_selection<W>();
    std::array<int8_t, 16> out{};
    out.fill(-1);
    for (int c = 0; c < W; ++c) out[sel[c]] = static_cast<int8_t>((FLIP & 1) ? W - 1 - c : c);
    return out;
}

// Source column S of the row (words lo and hi) goes to dest[C]; C < 0: the
// column is not drawn.
template <int S, int C>
inline __attribute__((always_inline)) void put_column(uint32_t lo, uint32_t hi, uint32_t offsets,
                                                      const uint8_t* pal, uint16_t* dest) {
    if constexpr (C >= 0) put_pixel<S % 8>(S < 8 ? lo : hi, offsets, pal, dest + C);
}

template <int W, int FLIP, size_t... S>
inline __attribute__((always_inline)) void put_columns(uint32_t lo, uint32_t hi, uint32_t offsets,
                                                       const uint8_t* pal, uint16_t* dest,
                                                       std::index_sequence<S...>) {
    constexpr auto out = output_columns<W, FLIP>();
    (put_column<static_cast<int>(S), out[S]>(lo, hi, offsets, pal, dest), ...);
}

template <int W, int FLIP, size_t... S>
inline __attribute__((always_inline)) void put_row_opaque(const SpreadRow<uint64_t>& row,
                                                          const uint32_t* pal, uint16_t* dest,
                                                          std::index_sequence<S...>) {
    constexpr auto out = output_columns<W, FLIP>();
    (put_opaque<static_cast<int>(S), out[S]>(row, pal, dest), ...);
}

// Byte J of the row holds source columns 2J and 2J + 1.
template <int W, int FLIP, size_t... J>
inline __attribute__((always_inline)) void put_row_tested(const uint8_t* src, const uint32_t* pal,
                                                          uint16_t* dest,
                                                          std::index_sequence<J...>) {
    constexpr auto out = output_columns<W, FLIP>();
    (put_pixel_pair<static_cast<int>(J), out[2 * J], out[2 * J + 1]>(src, pal, dest), ...);
}

// Before a row is drawn its first pixel is read (touch_line), which keeps
// most of its pixel stores in the cache when the band's line has been pushed
// out. Full-width strips drawn from single colours read their last pixel as
// well (their rows mostly cross a cache line, and each of their pixels is a
// store of its own); elsewhere that costs more instructions than it saves
// cycles.

// The row advances of an unshrunk tile: rows 0, 1, 2, ... 15.
inline bool is_full_size(const uint8_t* steps) {
    constexpr uint64_t first = 0x0101010101010100, rest = 0x0101010101010101;
    return load_aligned<uint64_t>(steps) == first && load_aligned<uint64_t>(steps + 8) == rest;
}

// What the row steps of one tile share: the palette as single colours and as
// pixel pairs (whose entries 0-15 are also the single colours), and the masks
// the steps keep in registers.
struct Pens {
    const uint8_t* pal;     // host_palette entries of the palette
    const uint8_t* pairs;   // its pair colours
    uint32_t offsets;       // COLOUR_OFFSETS
    uint32_t pair_offsets;  // PAIR_OFFSETS
    uint32_t ones;          // 0x11111111
};

// Draws `lines` (at least 1) output lines from the row at src, each with
// row(src, pens, dest). Without steps the rows follow one another, as in an
// unshrunk tile.
// TOUCH_LAST: the row's 16th pixel is read as well.
template <int FLIP, bool TOUCH_LAST = false, typename Row>
inline __attribute__((always_inline)) void draw_rows(const uint8_t* src, const Pens& pens,
                                                     uint16_t* dest, uint32_t lines,
                                                     const uint8_t* steps, Row row_pixels) {
    constexpr ptrdiff_t pitch = (FLIP & 2) ? -BUFFER_PITCH : BUFFER_PITCH;
    const auto row = [&](const uint8_t* s, const Pens& p, uint16_t* d)
        __attribute__((always_inline)) {
        touch_line(d);
        if constexpr (TOUCH_LAST) touch_line<15>(d);
        row_pixels(s, p, d);
    };
    if (!steps) {
        // Two rows a turn, after the first row alone when the count is odd.
        if (lines & 1) {
            row(src, pens, dest);
            src += 8;
            dest += pitch;
        }
        for (const uint8_t* const last = src + size_t{lines / 2} * 16; src != last;
             src += 16, dest += 2 * pitch) {
            row(src, pens, dest);
            row(src + 8, pens, dest + pitch);
        }
        return;
    }
    const uint8_t* const end = steps + lines;
    for (; steps != end; ++steps, dest += pitch) {
        src += size_t{*steps} * 8;
        row(src, pens, dest);
    }
}

// One output line from the row at src; a row without a drawn pixel costs a test.
template <int W, int FLIP>
inline __attribute__((always_inline)) void put_row(const uint8_t* src, const Pens& pens,
                                                   uint16_t* dest) {
    constexpr uint64_t drawn = drawn_nibbles<uint64_t>(output_columns<W, FLIP>());
    if constexpr (CONDITIONAL_PIXELS) {
        const uint32_t lo = load_aligned<uint32_t>(src), hi = load_aligned<uint32_t>(src + 4);
        if (((lo & static_cast<uint32_t>(drawn)) | (hi & static_cast<uint32_t>(drawn >> 32))) == 0)
            return;
        put_columns<W, FLIP>(lo, hi, pens.offsets, pens.pal, dest, std::make_index_sequence<16>{});
    } else {
        const auto* colours = reinterpret_cast<const uint32_t*>(pens.pal);
        const uint64_t w = load_aligned<uint64_t>(src);
        if ((w & drawn) == 0) return;
        if (all_opaque<uint64_t, drawn>(w)) {
            SpreadRow<uint64_t> row;
            spread_row(w, row);
            put_row_opaque<W, FLIP>(row, colours, dest, std::make_index_sequence<16>{});
        } else {
            put_row_tested<W, FLIP>(src, colours, dest, std::make_index_sequence<8>{});
        }
    }
}

// ---- full-width strips, two pixels per store ----
// Unshrunk sprites, the most common, draw opaque runs of a row a pixel pair
// (one byte of the row) at a time through the palette's pair colours.

// Eight nibbles of the row (lo, hi) from source column FIRST on; FIRST -1
// leaves nibble 0 empty.
template <int FIRST>
inline __attribute__((always_inline)) uint32_t row_nibbles(uint32_t lo, uint32_t hi) {
    if constexpr (FIRST == -1)
        return lo << 4;
    else if constexpr (FIRST == 0)
        return lo;
    else if constexpr (FIRST < 8)
        return lo >> (4 * FIRST) | hi << (32 - 4 * FIRST);
    else if constexpr (FIRST == 8)
        return hi;
    else
        return hi >> (4 * (FIRST - 8));
}

// Nibble of the run's word that output column A + i takes.
template <bool DESCENDING>
constexpr int run_nibble(int i) {
    return DESCENDING ? 7 - i : i;
}

// A run of N output columns from dest[A] on (dest + A a multiple of 4 bytes
// where that matters), fed by the word row_nibbles<FIRST>: column A + i takes
// nibble i, or nibble 7 - i when DESCENDING (horizontal flip). When the run is
// opaque it is drawn a pixel pair at a time, else pixel by pixel.
template <int FIRST, int A, int N, bool DESCENDING, size_t... I, size_t... J>
inline __attribute__((always_inline)) void put_run(uint32_t lo, uint32_t hi, const Pens& pens,
                                                   uint16_t* dest, std::index_sequence<I...>,
                                                   std::index_sequence<J...>) {
    static_assert(N == 7 || N == 8);
    uint32_t u = row_nibbles<FIRST>(lo, hi);
    // The unused nibble of a run of 7 counts as opaque.
    const uint32_t tested = N == 8 ? u : (DESCENDING ? u | 0xF : u | 0xF0000000);
    if (no_zero_nibble(tested, pens.ones)) {
        // Each byte is then taken out with one instruction, not with shifts shared
        // with the other path.
        opaque_value(u);
        // Ascending, pair j is byte j; descending, it is byte 3 - j with its pixels swapped.
        if constexpr (DESCENDING)
            (store_pixel_pair(
                 dest + A + 2 * J,
                 swap_pixels(load_aligned<uint32_t>(
                     pens.pairs + pair_offset<3 - static_cast<int>(J)>(u, pens.pair_offsets)))),
             ...);
        else
            (store_pixel_pair(dest + A + 2 * J,
                              load_aligned<uint32_t>(pens.pairs + pair_offset<static_cast<int>(J)>(
                                                                      u, pens.pair_offsets))),
             ...);
        if constexpr (N == 7)
            put_pixel<run_nibble<DESCENDING>(6)>(u, pens.offsets, pens.pairs, dest + A + 6);
    } else {
        (put_pixel<run_nibble<DESCENDING>(static_cast<int>(I))>(u, pens.offsets, pens.pairs,
                                                                dest + A + I),
         ...);
    }
}

template <int FIRST, int A, int N, bool DESCENDING>
inline __attribute__((always_inline)) void put_run(uint32_t lo, uint32_t hi, const Pens& pens,
                                                   uint16_t* dest) {
    put_run<FIRST, A, N, DESCENDING>(lo, hi, pens, dest, std::make_index_sequence<N>{},
                                     std::make_index_sequence<N / 2>{});
}

// Half H (source columns 8H .. 8H + 7, row word w) of a full-width line where
// pixel pairs may be stored at any pixel: stored as they are when the half is
// opaque, else merged with the buffer's pixels under their transparent halves.
template <int FLIP, int H, size_t... J>
inline __attribute__((always_inline)) void put_full_half(uint32_t w, const uint8_t* src,
                                                         const Pens& pens, uint16_t* dest,
                                                         std::index_sequence<J...>) {
    constexpr bool mirrored = FLIP & 1;
    if (no_zero_nibble(w, pens.ones)) {
        const auto* pairs = reinterpret_cast<const uint32_t*>(pens.pairs);
        if constexpr (mirrored)
            (store_pixel_pair(dest + 14 - 2 * (4 * H + J), swap_pixels(pairs[src[4 * H + J]])),
             ...);
        else
            (store_pixel_pair(dest + 2 * (4 * H + J), pairs[src[4 * H + J]]), ...);
    } else {
        const auto* pairs = reinterpret_cast<const uint32_t*>(pens.pairs);
        if constexpr (mirrored)
            (put_pair_over<true>(dest + 14 - 2 * (4 * H + J), src[4 * H + J], pairs), ...);
        else
            (put_pair_over<false>(dest + 2 * (4 * H + J), src[4 * H + J], pairs), ...);
    }
}

// One full-width output line from the row at src, dest at an even pixel (ODD
// false) or an odd one. Output column c takes source column c, or 15 - c with
// horizontal flip. From an odd pixel the first column is drawn alone, then two
// runs of 8 and 7 columns.
template <int FLIP, bool ODD>
inline __attribute__((always_inline)) void put_full_row(const uint8_t* src, const Pens& pens,
                                                        uint16_t* dest) {
    constexpr bool mirrored = FLIP & 1;
    if constexpr (CONDITIONAL_PIXELS) {
        const uint32_t lo = load_aligned<uint32_t>(src), hi = load_aligned<uint32_t>(src + 4);
        if ((lo | hi) == 0) return;
        if constexpr (!ODD) {
            put_run<mirrored ? 8 : 0, 0, 8, mirrored>(lo, hi, pens, dest);
            put_run<mirrored ? 0 : 8, 8, 8, mirrored>(lo, hi, pens, dest);
        } else {
            if constexpr (mirrored)
                put_pixel<7>(hi, pens.offsets, pens.pairs, dest);
            else
                put_pixel<0>(lo, pens.offsets, pens.pairs, dest);
            put_run<mirrored ? 7 : 1, 1, 8, mirrored>(lo, hi, pens, dest);
            put_run<mirrored ? -1 : 9, 9, 7, mirrored>(lo, hi, pens, dest);
        }
    } else {
        // Pixel pairs may be stored anywhere: byte j of the row is pair j, or
        // pair 7 - j with its pixels swapped.
        const uint64_t w = load_aligned<uint64_t>(src);
        if (w == 0) return;
        put_full_half<FLIP, 0>(static_cast<uint32_t>(w), src, pens, dest,
                               std::make_index_sequence<4>{});
        put_full_half<FLIP, 1>(static_cast<uint32_t>(w >> 32), src, pens, dest,
                               std::make_index_sequence<4>{});
    }
}

// PAIRS: full-width strips draw through the palette's pair colours. `colours`
// is the palette's 16 entries in host_palette (the caller works the address
// out once for many strips), except for PAIRS where the processor has no
// conditional pixels: there it is the pair colour table. (ARM draws most
// full-width strips from single colours; the others find their table.)
template <int W, int FLIP, bool PAIRS = W == 16>
KELVO_SCALAR_STORES __attribute__((noinline)) void draw_strip(const uint8_t* src,
                                                              const uint32_t* colours,
                                                              uint16_t* dest, uint32_t lines,
                                                              const uint8_t* steps) {
    Pens pens{reinterpret_cast<const uint8_t*>(colours), nullptr, COLOUR_OFFSETS, PAIR_OFFSETS,
              0x11111111};
    opaque_value(pens.offsets);
    opaque_value(pens.pair_offsets);
    opaque_value(pens.ones);
    if constexpr (PAIRS) {
        static_assert(W == 16);
        if constexpr (CONDITIONAL_PIXELS)
            pens.pairs = reinterpret_cast<const uint8_t*>(
                pair_colours(static_cast<uint32_t>(colours - host_palette[palette_bank]) / 16));
        else
            pens.pairs = pens.pal;
        if (!CONDITIONAL_PIXELS || (reinterpret_cast<uintptr_t>(dest) & 2) == 0)
            draw_rows<FLIP>(
                src, pens, dest, lines, steps,
                [](const uint8_t* s, const Pens& p, uint16_t* d)
                    __attribute__((always_inline)) { put_full_row<FLIP, false>(s, p, d); });
        else
            draw_rows<FLIP>(
                src, pens, dest, lines, steps,
                [](const uint8_t* s, const Pens& p, uint16_t* d)
                    __attribute__((always_inline)) { put_full_row<FLIP, true>(s, p, d); });
    } else {
        draw_rows<FLIP, W == 16>(
            src, pens, dest, lines, steps,
            [](const uint8_t* s, const Pens& p, uint16_t* d)
                __attribute__((always_inline)) { put_row<W, FLIP>(s, p, d); });
    }
}

// The renderers of whole tiles, for callers outside the band renderer.
template <int W, int FLIP, bool PAIRS = W == 16>
void draw_tile_strip(uint32_t tile, uint32_t palette, uint16_t* dest, uint32_t lines,
                     const uint8_t* steps) {
    if (lines == 0) return;
    if (lines == 16 && is_full_size(steps)) steps = nullptr;
    draw_strip<W, FLIP, PAIRS>(mem.spr_ram + size_t{tile} * 128,
                               PAIRS && !CONDITIONAL_PIXELS
                                   ? pair_colours(palette)
                                   : host_palette[palette_bank] + 16 * palette,
                               dest, lines, steps);
}

// Draws `lines` output lines from the row at src (see draw_rows).
using RowRenderer = void (*)(const uint8_t* src, const uint32_t* colours, uint16_t* dest,
                             uint32_t lines, const uint8_t* steps);

template <size_t... I>
constexpr std::array<RowRenderer, 68> make_row_renderers(std::index_sequence<I...>) {
    return {{&draw_strip<16, 0, false>, &draw_strip<16, 1, false>, &draw_strip<16, 2, false>,
             &draw_strip<16, 3, false>,
             &draw_strip<static_cast<int>(I / 4 + 1), static_cast<int>(I % 4)>...}};
}

constexpr std::array<RowRenderer, 68> row_renderers =
    make_row_renderers(std::make_index_sequence<64>{});

template <size_t... I>
constexpr std::array<StripRenderer, 68> make_strip_renderers(std::index_sequence<I...>) {
    // Entry 4 * width + flip; entries 0-3 are full width without pair colours.
    return {{&draw_tile_strip<16, 0, false>, &draw_tile_strip<16, 1, false>,
             &draw_tile_strip<16, 2, false>, &draw_tile_strip<16, 3, false>,
             &draw_tile_strip<static_cast<int>(I / 4 + 1), static_cast<int>(I % 4)>...}};
}

}  // namespace

const std::array<std::array<uint8_t, 16>, 16> hshrink_pattern = hshrink_table;
const std::array<StripRenderer, 68> strip_renderers =
    make_strip_renderers(std::make_index_sequence<64>{});

void build_shrink_tables() {
    for (int v = 0; v < 256; ++v) {
        // The error term runs on across all 32 tiles of the column.
        int e = 0;
        for (int k = 0; k < 32; ++k) {
            uint8_t* steps = shrink_row_steps[v][k];
            std::memset(steps, 0, 16);
            int l = 0;
            for (int m = 0; m < 16; ++m) {
                e -= v + 1;
                if (e <= 0) {
                    ++l;
                    e += 256;
                }
                if (l < 16) ++steps[l];
            }
            shrink_tile_lines[v][k] = static_cast<uint8_t>(l);
        }
    }
}

namespace {

// What the tiles of one sprite share.
struct SpriteColumn {
    const uint16_t* scb1;
    uint32_t renderer;                // strip renderer of the sprite's width, flip 0
    uint32_t v;                       // its vertical shrink
    const uint8_t* tile_lines;        // the lines of each of its tiles
    int32_t column;                   // buffer column of its left edge
    int32_t top_limit, bottom_limit;  // the buffer lines drawn
    int32_t stop;                     // the line position where the sprite ends
    // Read once per call rather than again after every strip renderer.
    const uint8_t* tile_used;  // sprite_tile_used
    uint32_t anim_counter;     // lspc.anim_counter
};

// Tile j's number and attributes; false when the tile draws nothing.
inline bool tile_of(const SpriteColumn& s, uint32_t j, uint32_t& t, uint32_t& a) {
    t = s.scb1[2 * j];
    a = s.scb1[2 * j + 1];
    // Automatic animation replaces the low 3 or 2 bits of the tile number.
    if (a & 12) {
        const uint32_t bits = (a & 8) ? 7 : 3;
        t = (t & ~bits) | (s.anim_counter & bits);
    }
    t &= 0x7FFF;
    return s.tile_used[t] != 0;
}

// Normal mode: tiles j .. j_end - 1 from line position pos (wrapping through
// the 512-line space), each with lines handed to put(s, j, top, lines).
// False once the sprite's height is reached.
template <typename Put>
inline bool walk_tiles(const SpriteColumn& s, uint32_t j, uint32_t j_end, int32_t& pos, Put& put) {
    for (; j < j_end; ++j) {
        const int32_t lines = s.tile_lines[j];
        const int32_t top = pos & 511;
        if (lines != 0) put(s, j, top, static_cast<uint32_t>(lines));
        pos += lines;
        if (pos >= s.stop) return false;
    }
    return true;
}

// The sprite walk: every tile of sprites first .. end - 1 that has lines goes
// to put(s, j, top, lines), in drawing order; put skips those outside buffer
// lines top_limit .. bottom_limit (the band sorter before it reads the tile).
template <typename Put>
void walk_sprites(uint32_t first, uint32_t end, int32_t top_limit, int32_t bottom_limit, Put& put) {
    if (end > SPRITE_COUNT) end = SPRITE_COUNT;
    SpriteColumn s{};
    s.tile_used = sprite_tile_used.data();
    s.anim_counter = lspc.anim_counter;
    // Kept as a value: GCC would otherwise fetch the global's address again.
    opaque_value(s.tile_used);
    s.top_limit = top_limit;
    s.bottom_limit = bottom_limit;
    // The chain state: the block's SCB3 and vertical shrink are kept as they
    // are and worked out only for the sprites that are drawn.
    uint32_t block_scb3 = 0, v = 0;
    int32_t x = 0, width = 16;
    const uint16_t* const words = vram.data();
    for (uint32_t n = first; n < end; ++n) {
        const uint32_t scb2 = words[0x8000 + n];
        const uint32_t scb3 = words[0x8200 + n];
        if (scb3 & 0x40) {
            x += width;
        } else {
            block_scb3 = scb3;
            v = scb2 & 0xFF;
            x = words[0x8400 + n] >> 7;
        }
        if (x >= 496) x -= 512;
        const uint32_t size_bits = block_scb3 & 0x3F;
        if (x + 16 < 0 || x + 16 >= 336 || v == 0 || size_bits == 0) continue;
        width = static_cast<int32_t>((scb2 >> 8) & 0xF) + 1;
        s.scb1 = &words[64 * n];
        s.renderer = 4 * static_cast<uint32_t>(width);
        s.v = v;
        s.tile_lines = shrink_tile_lines[v];
        s.column = x + 16;
        int32_t y_start = 512 - static_cast<int32_t>(block_scb3 >> 7);

        if (size_bits <= 32) {
            s.stop = y_start + 16 * static_cast<int32_t>(size_bits);
            // Tiles 16-31 of a shrunk sprite sit above it, wrapping through the
            // 512-line space, so that tile 31 ends on the sprite's top line.
            int32_t pos = y_start;
            if (walk_tiles(s, 0, 16, pos, put)) {
                pos += 2 * (255 - static_cast<int32_t>(v));
                if (pos < s.stop) walk_tiles(s, 16, 32, pos, put);
            }
        } else {
            // Tall mode: 32 tiles, placed from the top of the screen.
            if (y_start > 256) y_start -= 512;
            const int32_t wrap = 2 * (static_cast<int32_t>(v) + 1);
            while (y_start < -16) y_start += wrap;
            int32_t p = y_start;
            for (uint32_t j = 0; j < 32; ++j) {
                const int32_t lines = s.tile_lines[j];
                if (lines == 0) continue;
                if (p > 247) p -= wrap;
                const int32_t top = p;
                p = top + lines;
                put(s, j, top, static_cast<uint32_t>(lines));
            }
        }
    }
}

// ---- bands ----

// A tile's part in one band: the walk records them, the band draws them.
// (The handheld's written-out front-to-back walk decodes both words too.)
struct BandPart {
    uint32_t what;   // tile number | palette << 16 | renderer (row_renderers, flip included) << 24
    uint32_t where;  // buffer line of the tile's first line (8 bits) | buffer column << 8 |
                     // (32 * vertical shrink + tile index in the sprite) << 17
};
static_assert(sizeof(BandPart) == 8);

// A tile of at most 16 lines reaches at most this many bands.
constexpr uint32_t BANDS_PER_TILE = 15 / SPRITE_BAND_LINES + 2;
static_assert(SPRITE_BAND_LINES % 8 == 0 && 224 % SPRITE_BAND_LINES == 0);
constexpr int32_t BAND_COUNT = 224 / SPRITE_BAND_LINES;

// Each band's parts lie in chunks of their own, in drawing order, so that
// recording and drawing a band read and write memory in sequence: parts of
// all bands in one list made every part a data cache miss and pushed the
// band's pixels out of the cache.
constexpr uint32_t CHUNK_PARTS = 32;
constexpr uint32_t NO_CHUNK = 0xFFFF;
// Every part fills a chunk entry; each band leaves at most one chunk part-empty.
constexpr uint32_t CHUNK_COUNT =
    (BANDS_PER_TILE * SPRITE_COUNT * 32 + CHUNK_PARTS - 1) / CHUNK_PARTS + BAND_COUNT;
static_assert(CHUNK_COUNT < NO_CHUNK);
// A chunk on a boundary of its own size: a list's next part at such a
// boundary means its chunk is full (or it has none).
alignas(CHUNK_PARTS * sizeof(BandPart)) BandPart band_chunks[CHUNK_COUNT][CHUNK_PARTS];
uint16_t chunk_next[CHUNK_COUNT];
uint32_t chunks_used = 0;

struct BandList {
    BandPart* at;  // where its next part goes (nullptr: no chunk yet)
    uint16_t first, last;
};

// The list needs a new chunk for its next part.
inline bool chunk_full(const BandPart* at) {
    return (reinterpret_cast<uintptr_t>(at) & (CHUNK_PARTS * sizeof(BandPart) - 1)) == 0;
}
BandList band_lists[BAND_COUNT];
uint32_t band_sprites_sorted = 0;  // since sprite_bands_begin

// Band of buffer line y (16-239).
inline int32_t band_of(int32_t y) {
    return static_cast<int32_t>(static_cast<uint32_t>(y - 16) / SPRITE_BAND_LINES);
}

// Kept apart: a band needs a new chunk once in CHUNK_PARTS parts.
__attribute__((noinline)) void band_new_chunk(BandList& l) {
    // At most SPRITE_COUNT sprites of 32 tiles are sorted between two
    // sprite_bands_begin (see sort_sprites_into_bands): the chunks hold them.
    const uint32_t c = chunks_used++;
    chunk_next[c] = NO_CHUNK;
    if (l.at)
        chunk_next[l.last] = static_cast<uint16_t>(c);
    else
        l.first = static_cast<uint16_t>(c);
    l.last = static_cast<uint16_t>(c);
    l.at = band_chunks[c];
}

struct BandSorter {
    void operator()(const SpriteColumn& s, uint32_t j, int32_t top, uint32_t lines) const {
        const int32_t from = top < s.top_limit ? s.top_limit : top;
        const int32_t bottom = top + static_cast<int32_t>(lines) - 1;
        const int32_t to = bottom > s.bottom_limit ? s.bottom_limit : bottom;
        if (from > to) return;
        uint32_t t, a;
        if (!tile_of(s, j, t, a)) return;
        const uint32_t palette = a >> 8;
        const uint32_t renderer = s.renderer + (a & 3);
        // A part that reaches lines 16-239 starts at line 1-239 (a tile has
        // at most 16 lines): its first line fits in 8 bits.
        const BandPart part{t | palette << 16 | renderer << 24,
                            static_cast<uint32_t>(top) | static_cast<uint32_t>(s.column) << 8 |
                                (32 * s.v + j) << 17};
        for (int32_t b = band_of(from), last = band_of(to); b <= last; ++b) {
            BandList& l = band_lists[b];
            if (chunk_full(l.at)) band_new_chunk(l);
            *l.at++ = part;
        }
    }
};

// The whole tile into the buffer (its 16 lines of margin take what lies
// outside lines top_limit .. bottom_limit).
struct TileDrawer {
    uint16_t* const* lines;  // buffer_line
    void operator()(const SpriteColumn& s, uint32_t j, int32_t top, uint32_t n) const {
        if (top + static_cast<int32_t>(n) < s.top_limit || top > s.bottom_limit) return;
        uint32_t t, a;
        if (!tile_of(s, j, t, a)) return;
        const int32_t start = (a & 2) ? top + static_cast<int32_t>(n) - 1 : top;
        strip_renderers[s.renderer + (a & 3)](t, a >> 8, lines[start] + s.column, n,
                                              shrink_row_steps[s.v][j]);
    }
};

}  // namespace

void draw_sprites(uint32_t first, uint32_t end, int32_t last_line) {
    pair_colours_new_pass();
    TileDrawer put{buffer_line};
    opaque_value(put.lines);
    // The buffer has 16 lines of margin above the screen; tiles are never placed higher.
    walk_sprites(first, end, next_blit_line < 16 ? 16 : next_blit_line,
                 last_line < 239 ? last_line : 239, put);
}

void sprite_bands_begin() {
    pair_colours_new_pass();
    chunks_used = 0;
    band_sprites_sorted = 0;
    for (BandList& l : band_lists) l = BandList{nullptr, 0, 0};
}

void sort_sprites_into_bands(uint32_t first, uint32_t end, int32_t top_line, int32_t last_line) {
    if (end > SPRITE_COUNT) end = SPRITE_COUNT;
    if (first >= end) return;
    // The band lists hold the tiles of SPRITE_COUNT sprites at most.
    if (end - first > SPRITE_COUNT - band_sprites_sorted)
        end = first + SPRITE_COUNT - band_sprites_sorted;
    band_sprites_sorted += end - first;
    BandSorter put;
    walk_sprites(first, end, top_line < 16 ? 16 : top_line, last_line < 239 ? last_line : 239, put);
}

namespace {

// Output lines i0 .. i1 of a tile on buffer lines top .. bottom (`lines`) fall into
// the band; with vertical flip output line i is tile line lines - 1 - i.
// start: the buffer line of output line i0.
inline __attribute__((always_inline)) void lines_in_band(uint32_t vflip, int32_t top,
                                                         int32_t bottom, int32_t lines,
                                                         int32_t band_top, int32_t band_bottom,
                                                         int32_t& i0, int32_t& i1, int32_t& start) {
    if (vflip) {
        i0 = bottom > band_bottom ? bottom - band_bottom : 0;
        i1 = top < band_top ? bottom - band_top : lines - 1;
        start = bottom - i0;
    } else {
        i0 = top < band_top ? band_top - top : 0;
        i1 = bottom > band_bottom ? band_bottom - top : lines - 1;
        start = top + i0;
    }
}

// What drawing a part in its band takes: the first row drawn and the row
// steps from there, the band line of the first output line, the buffer column
// and the number of lines.
struct PartInBand {
    const uint8_t* src;
    const uint8_t* steps;  // nullptr: the rows follow one another
    uint32_t renderer;     // row_renderers entry
    uint32_t palette;
    int32_t line;  // band line of the first output line (the last one drawn with vertical flip)
    uint32_t column;
    uint32_t lines;
};

inline __attribute__((always_inline)) PartInBand part_in_band(const BandPart& p, int32_t band_top,
                                                              const uint8_t* tiles) {
    const int32_t band_bottom = band_top + SPRITE_BAND_LINES - 1;
    const uint32_t what = p.what, where = p.where;
    const uint32_t shrink = where >> 17;  // 32 * v + j
    const int32_t lines = (&shrink_tile_lines[0][0])[shrink];
    const int32_t top = static_cast<int32_t>(where & 0xFF), bottom = top + lines - 1;
    PartInBand d;
    d.renderer = what >> 24;
    d.palette = (what >> 16) & 0xFF;
    int32_t i0, i1, start;
    lines_in_band(d.renderer & 2, top, bottom, lines, band_top, band_bottom, i0, i1, start);
    d.src = tiles + size_t{what & 0x7FFF} * 128;
    d.steps = nullptr;
    // Vertical shrink 255 draws the rows in order: output line i is row i.
    if (shrink >= 32 * 255) {
        d.src += 8 * i0;
    } else {
        const uint8_t* steps = &shrink_row_steps[0][0][0] + 16 * shrink;
        for (int32_t i = 0; i < i0; ++i) d.src += size_t{steps[i]} * 8;
        d.steps = steps + i0;
    }
    d.line = start - band_top;
    d.column = (where >> 8) & 0x1FF;
    d.lines = static_cast<uint32_t>(i1 - i0 + 1);
    return d;
}

// ---- front to back ----
// A crowded band is drawn from its last part (the top one) down, after the
// fix layer: each pixel is drawn once, by the first layer that shows it, and
// a coverage bit per pixel (band_coverage: bit c of a band line's words is
// column c) says which are drawn. A row whose pixels are all covered costs a
// test, and where only a few are left only the quarters holding them are
// drawn.

// The source column of output column C of a strip of width W.
template <int W, int FLIP>
constexpr int source_column(int c) {
    constexpr auto sel = column_selection<W>();
    return (FLIP & 1) ? sel[W - 1 - c] : sel[c];
}

// Output column C unless it is covered or its source pixel transparent; the
// drawn pixel is recorded in `drawn`. need: the columns not yet covered,
// column C at bit 32 - W + C.
template <int W, int FLIP, int C>
inline __attribute__((always_inline)) void put_uncovered(uint32_t lo, uint32_t hi, uint32_t offsets,
                                                         const uint8_t* pal, uint16_t* dest,
                                                         uint32_t need, uint32_t& drawn) {
    constexpr int S = source_column<W, FLIP>(C);
    constexpr uint32_t bit = 1u << (32 - W + C);
    const uint32_t w = S < 8 ? lo : hi;
#if defined(__arm__)
    // Five instructions, all but the first conditional; the record of the
    // drawn pixel waits for the colour's load. (Nibble 0 is shifted left.)
    uint32_t offset, colour;
#define KELVO_UNCOVERED_PIXEL(TAKE)                                                              \
    asm volatile(                                                                                \
        TAKE                                                                                     \
        "\n\t"                                                                                   \
        "tstne %[n], %[bit]\n\t"                                                                 \
        "ldrne %[c], [%[p], %[o]]\n\t"                                                           \
        "orrne %[d], %[d], %[mark]\n\t"                                                          \
        "strneh %[c], [%[dest], %[at]]"                                                          \
        : [o] "=&r"(offset), [c] "=&r"(colour), [d] "+r"(drawn)                                  \
        : [m] "r"(offsets), [w] "r"(w), [k] "i"(4 * (S % 8) - 2), [n] "r"(need), [bit] "i"(bit), \
          [mark] "i"(1u << C), [p] "r"(pal), [dest] "r"(dest), [at] "i"(2 * C)                   \
        : "cc", "memory")
    if constexpr (S % 8 == 0)
        KELVO_UNCOVERED_PIXEL("ands %[o], %[m], %[w], lsl #2");
    else
        KELVO_UNCOVERED_PIXEL("ands %[o], %[m], %[w], lsr %[k]");
#undef KELVO_UNCOVERED_PIXEL
#else
    const uint32_t offset = colour_offset<S % 8>(w, offsets);
    if (offset != 0 && (need & bit) != 0) {
        dest[C] = static_cast<uint16_t>(load_aligned<uint32_t>(pal + offset));
        drawn |= 1u << C;
    }
#endif
}

// Output columns 4Q .. 4Q + 3 (those below W), skipped when all are covered.
template <int W, int FLIP, int Q, size_t... I>
inline __attribute__((always_inline)) void put_uncovered_quarter(uint32_t lo, uint32_t hi,
                                                                 uint32_t offsets,
                                                                 const uint8_t* pal, uint16_t* dest,
                                                                 uint32_t need, uint32_t& drawn,
                                                                 std::index_sequence<I...>) {
    if constexpr (4 * Q < W) {
        constexpr uint32_t quarter = static_cast<uint32_t>((uint64_t{0xF} << (32 - W + 4 * Q)));
        if ((need & quarter) == 0) return;
        (
            [&] {
                if constexpr (4 * Q + static_cast<int>(I) < W)
                    put_uncovered<W, FLIP, 4 * Q + static_cast<int>(I)>(lo, hi, offsets, pal, dest,
                                                                        need, drawn);
            }(),
            ...);
    }
}

// The row steps of an unshrunk tile for the covered renderers: rows 0, 1, 2, ...
alignas(16) constexpr uint8_t unit_steps[16] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// The covered renderers: draw_strip's arguments (steps never nullptr), and
// the band's coverage words of the first output line's column.
template <int W, int FLIP>
KELVO_SCALAR_STORES __attribute__((noinline)) void draw_strip_uncovered(
    const uint8_t* src, const uint32_t* colours, uint16_t* dest, uint32_t lines,
    const uint8_t* steps, uint32_t* coverage, uint32_t column) {
    constexpr ptrdiff_t pitch = (FLIP & 2) ? -BUFFER_PITCH : BUFFER_PITCH;
    constexpr ptrdiff_t coverage_pitch = (FLIP & 2) ? -BAND_COVERAGE_WORDS : BAND_COVERAGE_WORDS;
    uint32_t offsets = COLOUR_OFFSETS;
    opaque_value(offsets);
    const auto* pal = reinterpret_cast<const uint8_t*>(colours);
    coverage += column / 32;
    // The strip's 16 bits start at bit `shift` of the first word; the rest
    // of them are in the second (a shift by 32 - shift done in two steps, so
    // that a shift of 0 takes nothing from it).
    const uint32_t shift = column % 32;
    const uint8_t* const end = steps + lines;
    do {
        src += size_t{*steps} * 8;
        const uint32_t back = 31 - shift;
        const uint32_t covered = coverage[0] >> shift | (coverage[1] << 1) << back;
        const uint32_t need = ~covered << (32 - W);
        if (need != 0) {
            const uint32_t lo = load_aligned<uint32_t>(src), hi = load_aligned<uint32_t>(src + 4);
            uint32_t drawn = 0;
            const auto quarter = std::make_index_sequence<4>{};
            put_uncovered_quarter<W, FLIP, 0>(lo, hi, offsets, pal, dest, need, drawn, quarter);
            put_uncovered_quarter<W, FLIP, 1>(lo, hi, offsets, pal, dest, need, drawn, quarter);
            put_uncovered_quarter<W, FLIP, 2>(lo, hi, offsets, pal, dest, need, drawn, quarter);
            put_uncovered_quarter<W, FLIP, 3>(lo, hi, offsets, pal, dest, need, drawn, quarter);
            coverage[0] |= drawn << shift;
            coverage[1] |= (drawn >> 1) >> back;
        }
        dest += pitch;
        coverage += coverage_pitch;
    } while (++steps != end);
}

using UncoveredRenderer = void (*)(const uint8_t* src, const uint32_t* colours, uint16_t* dest,
                                   uint32_t lines, const uint8_t* steps, uint32_t* coverage,
                                   uint32_t column);

}  // namespace

#if defined(__arm__)
// For v, the uncovered pixels of half a full-width row (1-255, bit i: output
// column i of the half), the byte offset of its lowest pixel i in the left
// half and in the right, the rotation that brings the nibble of that
// pixel's source column (i, or 7 - i with horizontal flip) to bits 2-5 of
// its row word, and the pixel's bit.
struct LowestPixel {
    uint8_t at[256], turn[256], turn_mirrored[256], at_right[256], bit[256];
};
constexpr LowestPixel make_lowest_pixel() {
    LowestPixel t{};
    for (uint32_t v = 1; v < 256; ++v) {
        uint32_t i = 0;
        while ((v >> i & 1) == 0) ++i;
        t.at[v] = static_cast<uint8_t>(2 * i);
        t.turn[v] = static_cast<uint8_t>((4 * i + 30) % 32);
        t.turn_mirrored[v] = static_cast<uint8_t>((4 * (7 - i) + 30) % 32);
        t.at_right[v] = static_cast<uint8_t>(2 * i + 16);
        t.bit[v] = static_cast<uint8_t>(1u << i);
    }
    return t;
}
extern "C" {
extern const LowestPixel kelvo_lowest_pixel;
alignas(32) constexpr LowestPixel kelvo_lowest_pixel = make_lowest_pixel();
}
static_assert(offsetof(LowestPixel, turn) == 256 && offsetof(LowestPixel, turn_mirrored) == 512 &&
                  offsetof(LowestPixel, at_right) == 768 && offsetof(LowestPixel, bit) == 1024,
              "the written-out walk reads the rows at these offsets");
#endif

namespace {

#if defined(__arm__)
// The front-to-back walk over full-width unshrunk parts, most of a crowded
// band's work, written out for the handheld: the compiler's code keeps the
// row loop's values on the stack, and a call per part costs as much as a
// covered part's rows. Each part is drawn as draw_strip_uncovered<16, FLIP>
// draws it, with registers r0 src, r1 palette, r2 dest, r3 end of the
// steps, r4 steps, r5 coverage (moved on to the next line as soon as the
// row's words are read), r6 shift (kept on the stack too), r7 32 - shift (a
// shift by 32 gives 0), r8 COLOUR_OFFSETS where rows are drawn by quarters;
// r9 step / colour offset, r10 need (bit 16 + c: output column c), r11 row
// word, r12 drawn (bit c), lr colour.
struct FrontToBackBand {
    const uint8_t* tiles;
    const uint32_t* colours;  // host_palette's selected bank
    uint16_t* pixels;
    int32_t top;  // the band's first buffer line
    const uint8_t* unit_steps;
    uint32_t* coverage;
};
static_assert(sizeof(FrontToBackBand) == 24 && offsetof(FrontToBackBand, top) == 12 &&
                  offsetof(FrontToBackBand, coverage) == 20,
              "loaded with one block transfer, in this order");
// Returns the part above the first one it did not draw (`first` when it drew them all).
extern "C" const void* kelvo_parts_uncovered16(const void* end, const void* first,
                                               const FrontToBackBand* band);
asm(R"(
    .pushsection .text
    .arm
@ Output column c from nibble k of r11: drawn unless covered or transparent.
.macro kelvo_uncovered_pixel c, k
    .if \k == 0
    ands r9, r8, r11, lsl #2
    .else
    ands r9, r8, r11, lsr #(4 * \k - 2)
    .endif
    tstne r10, #(1 << (16 + \c))
    ldrne lr, [r1, r9]
    orrne r12, r12, #(1 << \c)
    strneh lr, [r2, #(2 * \c)]
.endm
@ Output columns 4q .. 4q + 3, skipped when all are covered; MIRRORED: they
@ take source columns 15 - c, else c (nibble c % 8 of r11 either way).
.macro kelvo_uncovered_quarter q, mirrored
    tst r10, #(0xF << (16 + 4 * \q))
    beq 1f
    .if \mirrored
    kelvo_uncovered_pixel (4 * \q), (7 - (4 * \q) % 8)
    kelvo_uncovered_pixel (4 * \q + 1), (6 - (4 * \q) % 8)
    kelvo_uncovered_pixel (4 * \q + 2), (5 - (4 * \q) % 8)
    kelvo_uncovered_pixel (4 * \q + 3), (4 - (4 * \q) % 8)
    .else
    kelvo_uncovered_pixel (4 * \q), ((4 * \q) % 8)
    kelvo_uncovered_pixel (4 * \q + 1), ((4 * \q) % 8 + 1)
    kelvo_uncovered_pixel (4 * \q + 2), ((4 * \q) % 8 + 2)
    kelvo_uncovered_pixel (4 * \q + 3), ((4 * \q) % 8 + 3)
    .endif
1:
.endm
@ The pixels of r9 (bits BIT .. BIT + 7: output columns of half a row) from
@ the row word r11, lowest first; TURN and AT are lowest_pixel's rows of the
@ nibble's rotation and of the pixel's byte offset. The drawn ones are
@ recorded in r10. (r6-r8 taken.)
.macro kelvo_uncovered_bits bit, turn, at
1:
    add r8, r12, r9, lsr #\bit
    ldrb r6, [r8, #\turn]
    ldrb r7, [r8, #\at]
    ldrb r8, [r8, #1024]
    mov lr, r11, ror r6
    ands lr, lr, #0x3C
    ldrne lr, [r1, lr]
    orrne r10, r10, r8, lsl #\bit
    strneh lr, [r2, r7]
    eors r9, r9, r8, lsl #\bit
    bne 1b
.endm
.macro kelvo_uncovered16_rows flip
    rsb r7, r6, #32
2:
    ldrb r9, [r4], #1
    .if \flip & 2
    ldr r10, [r5], #-48
    ldr r11, [r5, #52]
    .else
    ldr r10, [r5], #48
    ldr r11, [r5, #-44]
    .endif
    add r0, r0, r9, lsl #3
    mov r10, r10, lsr r6
    orr r10, r10, r11, lsl r7
    mvn r10, r10
    movs r10, r10, lsl #16
    bne 4f
3:
    .if \flip & 2
    sub r2, r2, #704
    .else
    add r2, r2, #704
    .endif
    cmp r4, r3
    bne 2b
    b 21f
4:
    sub r9, r10, #1
    and r9, r9, r10
    sub r12, r9, #1
    tst r9, r12
    bne 6f
    @ One or two pixels (the most common row in a crowded band): each is
    @ found by its lowest bit. r12 lowest_pixel, r10 the half of need still
    @ to do and the drawn bits of the halves done (bits 16-31), r9 the half
    @ being done; r6 and r7 are set again after.
    ldr r12, =kelvo_lowest_pixel
    ldr r11, [r0, #(4 * (\flip & 1))]
    ands r9, r10, #0xFF0000
    beq 5f
    bic r10, r10, #0xFF0000
    kelvo_uncovered_bits 16, (256 + 256 * (\flip & 1)), 0
5:
    ands r9, r10, #0xFF000000
    beq 5f
    ldr r11, [r0, #(4 - 4 * (\flip & 1))]
    bic r10, r10, #0xFF000000
    kelvo_uncovered_bits 24, (256 + 256 * (\flip & 1)), 768
5:
    ldr r6, [sp]
    mov r12, r10, lsr #16
    rsb r7, r6, #32
8:
    .if \flip & 2
    ldr r9, [r5, #48]
    orr r9, r9, r12, lsl r6
    str r9, [r5, #48]
    ldr r9, [r5, #52]
    orr r9, r9, r12, lsr r7
    str r9, [r5, #52]
    sub r2, r2, #704
    .else
    ldr r9, [r5, #-48]
    orr r9, r9, r12, lsl r6
    str r9, [r5, #-48]
    ldr r9, [r5, #-44]
    orr r9, r9, r12, lsr r7
    str r9, [r5, #-44]
    add r2, r2, #704
    .endif
    cmp r4, r3
    bne 2b
    b 21f
6:
    mov r12, #0
    mov r8, #0x3C
    ldr r11, [r0, #(4 * (\flip & 1))]
    kelvo_uncovered_quarter 0, (\flip & 1)
    kelvo_uncovered_quarter 1, (\flip & 1)
    ldr r11, [r0, #(4 - 4 * (\flip & 1))]
    kelvo_uncovered_quarter 2, (\flip & 1)
    kelvo_uncovered_quarter 3, (\flip & 1)
    b 8b
.endm
@ kelvo_parts_uncovered16(end, first, band) draws the parts end - 1, end - 2,
@ ... down to first as long as they are full width and unshrunk, each as
@ draw_strip_uncovered<16, flip> draws it, and returns the part above the one
@ it stopped at (first when it drew them all). band: a FrontToBackBand.
@ Stack: the part's shift, the next part's end, first, band.
    .global kelvo_parts_uncovered16
    .type kelvo_parts_uncovered16, %function
    .align 2
kelvo_parts_uncovered16:
    push {r4-r11, lr}
    sub sp, sp, #16
    str r1, [sp, #8]
    str r2, [sp, #12]
    mov r12, r0
    b 30f
10:
    kelvo_uncovered16_rows 0
11:
    kelvo_uncovered16_rows 1
12:
    kelvo_uncovered16_rows 2
13:
    kelvo_uncovered16_rows 3
21:
    ldr r12, [sp, #4]
30:
    ldr lr, [sp, #8]
    cmp r12, lr
    beq 38f
    @ r8 what, r9 where: renderer 64-67 (width 16), vertical shrink 255.
    ldmdb r12, {r8, r9}
    cmp r8, #0x40000000
    blo 38f
    cmp r9, #0x3FC00000
    blo 38f
    sub r12, r12, #8
    str r12, [sp, #4]
    ldr lr, [sp, #12]
    @ r0 tiles, r1 colours, r2 band pixels, r3 band top, r4 unit steps, r5 coverage
    ldmia lr, {r0-r5}
    @ The tile's 16 lines top .. bottom in the band: output lines i0 .. i1 from
    @ band line `start` (r10 top, r11 bottom, r6 band bottom, r7 i0, lr i1).
    and r10, r9, #0xFF
    add r11, r10, #15
    add r6, r3, #15
    tst r8, #0x2000000
    bne 31f
    subs r7, r3, r10
    movlt r7, #0
    sub lr, r6, r10
    cmp lr, #15
    movgt lr, #15
    add r6, r10, r7
    b 32f
31:
    subs r7, r11, r6
    movlt r7, #0
    sub lr, r11, r3
    cmp lr, #15
    movgt lr, #15
    sub r6, r11, r7
32:
    sub r6, r6, r3
    sub lr, lr, r7
    add r3, r4, lr
    add r3, r3, #1
    mov r11, r8, lsl #17
    add r0, r0, r11, lsr #10
    add r0, r0, r7, lsl #3
    and r11, r8, #0xFF0000
    add r1, r1, r11, lsr #10
    mov r12, r9, lsl #15
    mov r12, r12, lsr #23
    add r11, r6, r6, lsl #2
    add r11, r6, r11, lsl #1
    add r2, r2, r11, lsl #6
    add r2, r2, r12, lsl #1
    add r11, r6, r6, lsl #1
    add r5, r5, r11, lsl #4
    mov r11, r12, lsr #5
    add r5, r5, r11, lsl #2
    and r6, r12, #31
    str r6, [sp]
    mov r7, r8, lsr #24
    and r7, r7, #3
    ldr pc, [pc, r7, lsl #2]
    nop
    .word 10b, 11b, 12b, 13b
38:
    mov r0, r12
    add sp, sp, #16
    pop {r4-r11, pc}
    .ltorg
    .size kelvo_parts_uncovered16, . - kelvo_parts_uncovered16
    .popsection
)");
static_assert(BUFFER_PITCH == 352 && BAND_COVERAGE_WORDS == 12 && COLOUR_OFFSETS == 0x3C &&
                  SPRITE_BAND_LINES == 16,
              "the full-width covered walk's line steps, colour mask and band");
#endif

// Indexed as row_renderers (entries 0-3 are width 16 as well).
template <size_t... I>
constexpr std::array<UncoveredRenderer, 68> make_uncovered_renderers(std::index_sequence<I...>) {
    return {{&draw_strip_uncovered<16, 0>, &draw_strip_uncovered<16, 1>,
             &draw_strip_uncovered<16, 2>, &draw_strip_uncovered<16, 3>,
             &draw_strip_uncovered<static_cast<int>(I / 4 + 1), static_cast<int>(I % 4)>...}};
}

constexpr std::array<UncoveredRenderer, 68> uncovered_renderers =
    make_uncovered_renderers(std::make_index_sequence<64>{});

}  // namespace

BandOrder band_order = BandOrder::Automatic;

uint32_t band_part_count(int32_t band) {
    const BandList& list = band_lists[band];
    if (!list.at) return 0;
    uint32_t count = 0;
    for (uint32_t c = list.first; c != list.last; c = chunk_next[c]) count += CHUNK_PARTS;
    return count + static_cast<uint32_t>(list.at - band_chunks[list.last]);
}

void draw_sprite_band_front_to_back(int32_t band, uint16_t* band_pixels, uint32_t* coverage) {
    const int32_t band_top = 16 + SPRITE_BAND_LINES * band;
    const uint8_t* const tiles = mem.spr_ram;
    // A copy: the calls would otherwise have it read again for every chunk.
    const BandList list = band_lists[band];
    if (!list.at) return;
    const uint32_t* const colours = host_palette[palette_bank];
#if defined(__arm__)
    const FrontToBackBand written_out{tiles, colours, band_pixels, band_top, unit_steps, coverage};
#endif
    // The chunks are linked in drawing order; they are drawn the other way.
    static uint16_t chunks[CHUNK_COUNT];
    uint32_t count = 0;
    for (uint32_t c = list.first; c != NO_CHUNK; c = chunk_next[c])
        chunks[count++] = static_cast<uint16_t>(c);
    while (count != 0) {
        const uint32_t c = chunks[--count];
        const BandPart* const first = band_chunks[c];
        const BandPart* p = c == list.last ? list.at : first + CHUNK_PARTS;
        while (p != first) {
#if defined(__arm__)
            p = static_cast<const BandPart*>(kelvo_parts_uncovered16(p, first, &written_out));
            if (p == first) break;
#endif
            const PartInBand d = part_in_band(*--p, band_top, tiles);
            uncovered_renderers[d.renderer](d.src, colours + 16 * d.palette,
                                            band_pixels + d.line * BUFFER_PITCH + d.column, d.lines,
                                            d.steps ? d.steps : unit_steps,
                                            coverage + d.line * BAND_COVERAGE_WORDS, d.column);
        }
    }
}

namespace {

// Where the data cache is small, a palette's pair colours (1 KB) only pay
// for themselves when the palette draws several parts in a band; else its
// full-width parts draw a pixel at a time from its 16 colours. Counted when
// the band is drawn back to front, the crowded bands drawn front to back
// need no count.
constexpr uint32_t PAIR_PARTS = 16;

// parts[p]: palette p's parts in the band (at most 255 counted).
void count_palette_parts(const BandList& list, uint8_t* parts) {
    std::memset(parts, 0, 256);
    for (uint32_t c = list.first; c != NO_CHUNK; c = chunk_next[c]) {
        const BandPart* p = band_chunks[c];
        const BandPart* const end = c == list.last ? list.at : p + CHUNK_PARTS;
        for (; p != end; ++p) {
            uint8_t& n = parts[(p->what >> 16) & 0xFF];
            n = static_cast<uint8_t>(n + (n != 255));
        }
    }
}

}  // namespace

void draw_sprite_band(int32_t band, uint16_t* band_pixels) {
    const int32_t band_top = 16 + SPRITE_BAND_LINES * band;
    const int32_t band_bottom = band_top + SPRITE_BAND_LINES - 1;
    const uint8_t* const tiles = mem.spr_ram;
    const BandList list = band_lists[band];  // (see draw_sprite_band_front_to_back)
    if (!list.at) return;
    static uint8_t palette_parts[256];
    if (CONDITIONAL_PIXELS) count_palette_parts(list, palette_parts);
    const uint32_t* const colours = host_palette[palette_bank];
    for (uint32_t c = list.first; c != NO_CHUNK; c = chunk_next[c]) {
        const BandPart* p = band_chunks[c];
        const BandPart* const end = c == list.last ? list.at : p + CHUNK_PARTS;
        for (; p != end; ++p) {
            const uint32_t what = p->what, where = p->where;
            const uint32_t shrink = where >> 17;  // 32 * v + j
            const int32_t lines = (&shrink_tile_lines[0][0])[shrink];
            const int32_t top = static_cast<int32_t>(where & 0xFF), bottom = top + lines - 1;
            uint32_t renderer = what >> 24;
            const uint32_t palette = (what >> 16) & 0xFF;
            if (CONDITIONAL_PIXELS && renderer >= 64 && palette_parts[palette] < PAIR_PARTS)
                renderer &= 3;
            int32_t i0, i1, start;
            lines_in_band(renderer & 2, top, bottom, lines, band_top, band_bottom, i0, i1, start);
            const uint8_t* src = tiles + size_t{what & 0x7FFF} * 128;
            const uint8_t* steps = nullptr;
            // Vertical shrink 255 draws the rows in order: output line i is row i.
            if (shrink >= 32 * 255) {
                src += 8 * i0;
            } else {
                steps = &shrink_row_steps[0][0][0] + 16 * shrink;
                for (int32_t i = 0; i < i0; ++i) src += size_t{steps[i]} * 8;
                steps += i0;
            }
            row_renderers[renderer](
                src,
                // (See draw_strip for what the renderer is given.)
                !CONDITIONAL_PIXELS && renderer >= 64 ? pair_colours(palette)
                                                      : colours + 16 * palette,
                band_pixels + (start - band_top) * BUFFER_PITCH + ((where >> 8) & 0x1FF),
                static_cast<uint32_t>(i1 - i0 + 1), steps);
        }
    }
}
