// Frame output: the screen is drawn in bands of a few lines that stay in the
// processor's data cache: each band is filled with the background colour,
// gets its sprites and its fix rows, and is moved to the screen in blocks.
// Nothing else is cleared: only the visible 320x224 pixels are ever written.
#include "video/video.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

#include "common/game_fixes.h"
#include "common/machine_values.h"
#include "common/memory.h"
#include "video/draw_pixels.h"
#include "video/loading.h"
#include "video/lspc.h"
#include "video/palette.h"
#include "video/screen.h"
#include "video/sprites.h"
#include "video/tiles.h"

PixelSurface render_buffer;

namespace {

constexpr int BUFFER_WIDTH = 352;
constexpr int BUFFER_HEIGHT = 256;

alignas(16) std::array<uint16_t, BUFFER_WIDTH * BUFFER_HEIGHT> buffer_pixels{};

// A frame's background is the background colour as it stood when the previous
// frame was presented (or the buffer last cleared).
uint16_t frame_background = 0;

inline uint16_t background_colour() {
    return static_cast<uint16_t>(host_palette[palette_bank][4095]);
}

// Three games leave stray tiles in their sprite lists that would show as garbage.
void apply_vram_fixes() {
    switch (game_fix.vram_fix) {
        case VramFix::AdkWorld:
            for (uint32_t a = 0; a < 0x6000; a += 2)
                if ((vram[a] == 0x1520 || vram[a] == 0x14C0) && vram[a + 1] == 0) vram[a] = 0;
            break;
        case VramFix::Rbff2:
            for (uint32_t a = 0; a < 0x6000; a += 2)
                if (vram[a] == 0x7A00 && (vram[a + 1] == 0x1400 || vram[a + 1] == 0x4B00)) {
                    vram[a] = 0x7AE9;
                    break;
                }
            break;
        case VramFix::Crsword2:
            for (uint32_t a = 0; a < 0x6000; a += 2)
                if (vram[a] == 0x52A0 && vram[a + 1] == 0) vram[a] = 0;
            break;
        default:
            break;
    }
}

void sort_all_sprites(int line) {
    if (game_fix.sprite_order && !(vram[0x8202] & 0x40) && (vram[0x8203] & 0x40)) {
        // This game expects sprites 0 and 1 and the chain at sprite 2 on top.
        uint32_t d = 4;
        while (d < SPRITE_COUNT && (vram[0x8200 + d] & 0x40)) ++d;
        sort_sprites_into_bands(d, SPRITE_COUNT, next_blit_line, line);
        sort_sprites_into_bands(0, d, next_blit_line, line);
        return;
    }
    sort_sprites_into_bands(0, SPRITE_COUNT, next_blit_line, line);
}

// The band the screen is drawn in: SPRITE_BAND_LINES lines laid out as
// render_buffer's (columns 16-335 shown, the rest margin for the sprites), on
// cache lines of its own.
constexpr ptrdiff_t BAND_PITCH = BUFFER_WIDTH;
alignas(32) uint16_t band_pixels[SPRITE_BAND_LINES * BAND_PITCH];
// Which of the band's pixels are drawn, when it is drawn front to back.
alignas(32) uint32_t band_coverage[SPRITE_BAND_LINES * BAND_COVERAGE_WORDS];
// The fix layer's 16 palettes as pixel pairs (entry b: the colours of nibbles
// b & 15 and b >> 4, as the pair colours hold them) with the frame's
// background for colour 0, for bands drawn front to back; bit p of
// fix_pairs_made says palette p's are made for this frame.
alignas(32) uint32_t fix_pairs_over_background[16][256];
uint32_t fix_pairs_made = 0;
// The fix cells of a band drawn front to back, a row of 40 for each of its
// cell rows (vram holds the entries column by column, a cache line a cell):
// each cell's tile as its offset in the fix tiles and its palette's pairs.
struct BandFixCell {
    uint32_t tile_offset;
    const uint8_t* pairs;
};
constexpr int BAND_CELL_ROWS = SPRITE_BAND_LINES / 8;
alignas(32) BandFixCell band_fix_cells[BAND_CELL_ROWS][40];

// Kept apart: a frame makes one or two of them.
__attribute__((noinline)) void make_fix_pairs(uint32_t palette) {
    uint32_t colours[16];
    std::memcpy(colours, host_palette[palette_bank] + 16 * palette, sizeof colours);
    colours[0] = frame_background;
    uint32_t* pairs = fix_pairs_over_background[palette];
    for (uint32_t high = 0; high < 16; ++high)
        for (uint32_t low = 0; low < 16; ++low)
            *pairs++ = (colours[low] & 0xFFFF) | colours[high] << 16;
    fix_pairs_made |= 1u << palette;
}

// Reads the word at p + BYTES, which takes its line into the data cache
// (touch_line for offsets a halfword load cannot reach).
template <int BYTES>
inline __attribute__((always_inline)) void touch_word(const void* p) {
#if defined(__arm__)
    uint32_t v;
    asm volatile("ldr %0, [%1, #%c2]" : "=r"(v) : "r"(p), "i"(BYTES) : "memory");
#else
    (void)p;
#endif
}

// Reads the 20 cache lines of a band line's shown pixels (line: its column
// 16), while the write buffer is empty or nearly: a line read amid the
// copy to the screen waits for all the buffer holds to drain.
inline __attribute__((always_inline)) void touch_band_line(const uint16_t* line) {
    [&]<size_t... I>(std::index_sequence<I...>) {
        (touch_word<32 * I>(line), ...);
    }
    (std::make_index_sequence<20>{});
}

#if defined(__arm__)
// ARM moves and fills lines with block transfers of eight words; the compiler
// does not group plain word copies into them. Buffer and screen lines start at
// multiples of 4 bytes (the screen's pitch is checked when it is attached).

// Fills columns 16-335 of band lines first .. first + count - 1 (count >= 1)
// with the background colour.
void fill_band_lines(int first, int count, uint16_t colour) {
    const uint32_t fill = colour | uint32_t{colour} << 16;
    uint16_t* p = band_pixels + first * BAND_PITCH + 16;
    uint32_t lines = static_cast<uint32_t>(count);
    static_assert(BAND_PITCH == 352, "a shown line is 20 blocks of 8 words, the margins 16 words");
    asm volatile(
        "mov r4, %[f]\n\tmov r5, %[f]\n\tmov r6, %[f]\n\tmov r7, %[f]\n\t"
        "mov r8, %[f]\n\tmov r9, %[f]\n\tmov r10, %[f]\n\tmov r3, %[f]\n"
        "1:\n\t"
        ".rept 20\n\t"
        "stmia %[p]!, {r3-r10}\n\t"
        ".endr\n\t"
        "add %[p], %[p], #64\n\t"
        "subs %[n], %[n], #1\n\t"
        "bne 1b"
        : [p] "+r"(p), [n] "+r"(lines)
        : [f] "r"(fill)
        : "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "cc", "memory");
}

// Copies columns 16-335 of band lines first .. first + count - 1 to the
// screen from line screen_line on; with `refill` each line is filled with
// `colour` again right after it is copied, for the next band. The screen is
// not in the data cache, so the copy waits for the write buffer; the fill
// goes to the cache lines the copy has just read and runs while the buffer
// drains, half a line at a time.
void copy_band_lines(int first, int count, int screen_line, bool refill, uint16_t colour) {
    const ptrdiff_t pitch = video_screen.pitch;
    uint16_t* dest = video_screen.pixels + screen_line * pitch;
    uint16_t* line = band_pixels + first * BAND_PITCH + 16;
    const uint32_t fill = colour | uint32_t{colour} << 16;
    for (int k = 0; k < count; ++k, dest += pitch, line += BAND_PITCH) {
        touch_band_line(line);
        uint16_t* from = line;
        uint16_t* to = dest;
        if (!refill) {
            asm volatile(
                ".rept 20\n\t"
                "ldmia %[from]!, {r3-r10}\n\t"
                "stmia %[to]!, {r3-r10}\n\t"
                ".endr"
                : [from] "+r"(from), [to] "+r"(to)
                :
                : "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "memory");
            continue;
        }
        uint16_t* again = line;
        asm volatile(
            ".rept 2\n\t"
            ".rept 10\n\t"
            "ldmia %[from]!, {r3-r10}\n\t"
            "stmia %[to]!, {r3-r10}\n\t"
            ".endr\n\t"
            "mov r3, %[f]\n\tmov r4, %[f]\n\tmov r5, %[f]\n\tmov r6, %[f]\n\t"
            "mov r7, %[f]\n\tmov r8, %[f]\n\tmov r9, %[f]\n\tmov r10, %[f]\n\t"
            ".rept 10\n\t"
            "stmia %[again]!, {r3-r10}\n\t"
            ".endr\n\t"
            ".endr"
            : [from] "+r"(from), [to] "+r"(to), [again] "+r"(again)
            : [f] "r"(fill)
            : "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "memory");
    }
}

#else
// Eight pixels, moved with one load or store where the processor has vector
// registers, else with four word loads or stores. Buffer and screen lines start
// at multiples of 4 bytes (the screen's pitch is checked when it is attached),
// which the copies are told so that no target calls memcpy for them.
#if UINTPTR_MAX > 0xFFFFFFFFu
using Chunk = uint16_t __attribute__((vector_size(16)));
inline __attribute__((always_inline)) Chunk fill_chunk(uint16_t c) {
    return Chunk{c, c, c, c, c, c, c, c};
}
#else
struct Chunk {
    uint32_t w[4];
};
inline __attribute__((always_inline)) Chunk fill_chunk(uint16_t c) {
    const uint32_t v = c | uint32_t{c} << 16;
    return Chunk{{v, v, v, v}};
}
#endif
static_assert(sizeof(Chunk) == 16);

inline __attribute__((always_inline)) void store_chunk(void* p, const Chunk& v) {
    std::memcpy(__builtin_assume_aligned(p, 4), &v, sizeof v);
}

template <size_t... K>
inline __attribute__((always_inline)) void fill_chunks(uint16_t* p, const Chunk& fill,
                                                       std::index_sequence<K...>) {
    (store_chunk(p + 8 * K, fill), ...);
}

// Fills columns 16-335 of band lines first .. first + count - 1 with the
// background colour.
void fill_band_lines(int first, int count, uint16_t colour) {
    const Chunk fill = fill_chunk(colour);
    for (int y = first; y < first + count; ++y)
        fill_chunks(band_pixels + y * BAND_PITCH + 16, fill, std::make_index_sequence<320 / 8>{});
}

template <size_t... K>
inline __attribute__((always_inline)) void copy_chunks(const uint16_t* from, uint16_t* to,
                                                       std::index_sequence<K...>) {
    Chunk v[sizeof...(K)];
    ((std::memcpy(&v[K], __builtin_assume_aligned(from + 8 * K, 4), sizeof(Chunk)),
      store_chunk(to + 8 * K, v[K])),
     ...);
}

// Copies columns 16-335 of band lines first .. first + count - 1 to the
// screen from line screen_line on; with `refill` the lines are filled with
// `colour` again for the next band.
void copy_band_lines(int first, int count, int screen_line, bool refill, uint16_t colour) {
    const ptrdiff_t pitch = video_screen.pitch;
    uint16_t* dest = video_screen.pixels + screen_line * pitch;
    for (int k = 0; k < count; ++k, dest += pitch)
        copy_chunks(band_pixels + (first + k) * BAND_PITCH + 16, dest,
                    std::make_index_sequence<320 / 8>{});
    if (refill) fill_band_lines(first, count, colour);
}

// Moves 32 pixels.
inline __attribute__((always_inline)) void copy_pixels_32(const uint16_t* from, uint16_t* to) {
    copy_chunks(from, to, std::make_index_sequence<4>{});
}
#endif

void render_animation_step() {
    if (render_anim_timer >= lspc.anim_speed) {
        ++lspc.anim_counter;
        render_anim_timer = 4;
    } else {
        ++render_anim_timer;
    }
}

// One fix row of 8 pixels with conditional pixels. Text leaves many rows, and
// many halves of rows, empty; a test skips each.
[[maybe_unused]] inline __attribute__((always_inline)) void put_fix_row(uint32_t w,
                                                                        uint32_t offsets,
                                                                        const uint8_t* pal,
                                                                        uint16_t* dest) {
    if ((w & 0xFFFF) != 0) {
        put_pixel<0>(w, offsets, pal, dest + 0);
        put_pixel<1>(w, offsets, pal, dest + 1);
        put_pixel<2>(w, offsets, pal, dest + 2);
        put_pixel<3>(w, offsets, pal, dest + 3);
    }
    if ((w >> 16) != 0) {
        put_pixel<4>(w, offsets, pal, dest + 4);
        put_pixel<5>(w, offsets, pal, dest + 5);
        put_pixel<6>(w, offsets, pal, dest + 6);
        put_pixel<7>(w, offsets, pal, dest + 7);
    }
}

// A fix row by pixel pairs, where pairs may be stored at any pixel: merged with
// the screen under their transparent halves, from the left; text rarely
// reaches the right edge of its cell, so the row stops as soon as the rest of
// it is transparent.
inline __attribute__((always_inline)) void put_fix_row_pairs(uint32_t w, const uint32_t* pairs,
                                                             uint16_t* dest) {
    if (w == 0) return;
    put_pair_over<false>(dest + 0, w & 0xFF, pairs);
    if ((w >>= 8) == 0) return;
    put_pair_over<false>(dest + 2, w & 0xFF, pairs);
    if ((w >>= 8) == 0) return;
    put_pair_over<false>(dest + 4, w & 0xFF, pairs);
    if ((w >>= 8) == 0) return;
    put_pair_over<false>(dest + 6, w, pairs);
}

// A fix row of the opaque class.
inline __attribute__((always_inline)) void put_fix_row_opaque(uint32_t w, const uint32_t* pairs,
                                                              uint16_t* dest) {
    store_pixel_pair(dest + 0, pairs[w & 0xFF]);
    store_pixel_pair(dest + 2, pairs[(w >> 8) & 0xFF]);
    store_pixel_pair(dest + 4, pairs[(w >> 16) & 0xFF]);
    store_pixel_pair(dest + 6, pairs[w >> 24]);
}

inline __attribute__((always_inline)) uint32_t fix_row(const uint8_t* src, size_t y) {
    return load_aligned<uint32_t>(src + 4 * y);
}

// One fix cell of 8 rows in palette `palette`; PITCH is the screen's line
// length in pixels, or 0 when it is only known at run time.
// colours: host_palette's selected bank.
template <ptrdiff_t PITCH, size_t... Y>
inline __attribute__((always_inline)) void draw_fix_cell(const uint8_t* src, uint8_t tile_class,
                                                         uint32_t palette, uint32_t offsets,
                                                         const uint32_t* colours, uint16_t* dest,
                                                         ptrdiff_t pitch,
                                                         std::index_sequence<Y...>) {
    if constexpr (PITCH != 0) pitch = PITCH;
    if constexpr (CONDITIONAL_PIXELS) {
        const auto* pal = reinterpret_cast<const uint8_t*>(colours + 16 * palette);
        // The line is moved to one row after the other: a store reaches only a
        // few pixels past its base register.
        ((put_fix_row(fix_row(src, Y), offsets, pal, dest), dest += pitch, opaque_value(dest)),
         ...);
    } else {
        // Cells of the opaque class are drawn without tests.
        const uint32_t* pairs = pair_colours(palette);
        if (tile_class == 1)
            (put_fix_row_opaque(fix_row(src, Y), pairs, dest + static_cast<ptrdiff_t>(Y) * pitch),
             ...);
        else
            (put_fix_row_pairs(fix_row(src, Y), pairs, dest + static_cast<ptrdiff_t>(Y) * pitch),
             ...);
    }
}

// Fix rows row_first .. row_end - 1 (0-27 from screen line 8), the first
// row's left cell at row0.
template <ptrdiff_t PITCH>
KELVO_SCALAR_STORES void draw_fix_cells(ptrdiff_t pitch, int row_first, int row_end,
                                        uint16_t* row0) {
    uint32_t offsets = COLOUR_OFFSETS;
    opaque_value(offsets);
    // Worked out once, not for every cell.
    const uint32_t* const colours = host_palette[palette_bank];
    const uint8_t* const tiles = mem.fix_ram;
    const uint8_t* const classes = fix_tile_class.data();
    // Row by row: a band holds only one or two of them.
    for (int y = row_first; y < row_end; ++y, row0 += 8 * pitch) {
        const uint16_t* entries = &vram[0x7002 + y];
        uint16_t* dest = row0;
        for (int x = 0; x < 40; ++x, dest += 8, entries += 32) {
            const uint16_t entry = *entries;
            const uint32_t tile = entry & 0x0FFF;
            const uint8_t tile_class = classes[tile];
            if (tile_class == 0) continue;
            const uint32_t palette = entry >> 12u;
            draw_fix_cell<PITCH>(tiles + 32 * tile, tile_class, palette, offsets, colours, dest,
                                 pitch, std::make_index_sequence<8>{});
        }
    }
}

// Gathers band k's fix cells into band_fix_cells, the palettes they use in
// band_fix_palettes.
uint32_t band_fix_palettes = 0;
void gather_band_fix_cells(int band) {
    uint32_t palettes = 0;
    for (int r = 0; r < BAND_CELL_ROWS; ++r) {
        const uint16_t* entries = &vram[0x7002 + BAND_CELL_ROWS * band + r];
        for (int x = 0; x < 40; ++x, entries += 32) {
            const uint32_t entry = *entries, tile = entry & 0x0FFF, palette = entry >> 12;
            palettes |= 1u << palette;
            band_fix_cells[r][x] = {
                32 * tile, reinterpret_cast<const uint8_t*>(fix_pairs_over_background[palette])};
        }
    }
    band_fix_palettes = palettes;
}

// The pairs of the palettes of the band gathered last (an empty cell's too:
// its rows store the background).
void make_band_fix_pairs() {
    for (uint32_t todo = band_fix_palettes & ~fix_pairs_made; todo != 0; todo &= todo - 1)
        make_fix_pairs(static_cast<uint32_t>(__builtin_ctz(todo)));
}

// Bytes of a band line's coverage.
constexpr ptrdiff_t COVERAGE_BYTES = 4 * BAND_COVERAGE_WORDS;

// Band line k of a band drawn front to back: with COPY first moved to the
// screen at `dest` (it holds the band before), then row k % 8 of the band's
// fix cells (band_fix_cells) stored over it, every pixel, a transparent one
// as the background, with the line's coverage: nothing else clears the line
// or its coverage. Each 32 pixels are copied just before the fix stores over
// them, so that the fix is drawn while the screen writes drain. With NEXT
// the next line's cache lines are read along the way, each after the fix
// has given the screen writes time to drain, so that its fill waits for
// little; the first line of a run (`first`) reads its own at the start.
template <bool COPY, bool NEXT>
KELVO_SCALAR_STORES void draw_fix_line_covering(int k, uint16_t* dest, bool first) {
    uint16_t* line = band_pixels + k * BAND_PITCH + 16;
    uint8_t* const cover = reinterpret_cast<uint8_t*>(band_coverage + k * BAND_COVERAGE_WORDS);
    if (first) touch_band_line(line);
    touch_word<0>(cover);
    touch_word<COVERAGE_BYTES - 4>(cover);
    // The margins' columns are not shown; cleared so that every part sees
    // the band's own coverage.
    const uint16_t none = 0;
    const uint32_t none2 = 0;
    std::memcpy(__builtin_assume_aligned(cover, 4), &none, 2);
    std::memcpy(cover + 42, &none, 2);
    std::memcpy(__builtin_assume_aligned(cover + 44, 4), &none2, 4);
    const BandFixCell* cells = band_fix_cells[k / 8];
    const uint8_t* const rows = mem.fix_ram + 4 * (k % 8);
    const uint8_t* const drawn = fix_row_pixels.data() + k % 8;
#if defined(__arm__)
    // Ten groups of 32 pixels: two block copies, then four cells, each its
    // two table words, its row and drawn pixels, and four pairs stored with
    // one block store; the group's four coverage bytes as two halfwords.
    // The coverage pointer and its end wait on the stack: every register
    // is taken.
    static_assert(sizeof(BandFixCell) == 8 && 2 * BAND_PITCH - 64 == 640);
    register uint8_t* cell_cover asm("r10") = cover + 2;
    uint32_t covered = reinterpret_cast<uint32_t>(cover + 2 + 40);
#define KELVO_FIX_CELL(FIRST)             \
    "ldmia %[cells]!, {r4, r5}\n\t"       \
    "ldr r6, [%[rows], r4]\n\t"           \
    "ldrb r4, [%[drawn], r4, lsr #2]\n\t" \
    "and r7, r6, #0xFF\n\t"               \
    "and r8, r6, #0xFF00\n\t"             \
    "and r9, r6, #0xFF0000\n\t"           \
    "and r10, r6, #0xFF000000\n\t" FIRST  \
    "ldr r7, [r5, r7, lsl #2]\n\t"        \
    "ldr r8, [r5, r8, lsr #6]\n\t"        \
    "ldr r9, [r5, r9, lsr #14]\n\t"       \
    "ldr r10, [r5, r10, lsr #22]\n\t"     \
    "stmia %[line]!, {r7-r10}\n\t"
    asm volatile(
        "str %[cover], [sp, #-8]!\n\t"
        "str %[covered], [sp, #4]\n"
        "1:\n\t"
        ".if %c[copy]\n\t"
        "ldmia %[line]!, {r3-r10}\n\t"
        "stmia %[dest]!, {r3-r10}\n\t"
        "ldmia %[line], {r3-r10}\n\t"
        "stmia %[dest]!, {r3-r10}\n\t"
        "sub %[line], %[line], #32\n\t"
        ".endif\n\t"
        KELVO_FIX_CELL("mov %[covered], r4\n\t")
        KELVO_FIX_CELL("orr %[covered], %[covered], r4, lsl #8\n\t")
        KELVO_FIX_CELL("orr %[covered], %[covered], r4, lsl #16\n\t")
        KELVO_FIX_CELL("orr %[covered], %[covered], r4, lsl #24\n\t")
        ".if %c[next]\n\t"
        "ldr r3, [%[line], #640]\n\t"
        "ldr r3, [%[line], #672]\n\t"
        ".endif\n\t"
        "ldr r3, [sp]\n\t"
        "strh %[covered], [r3], #2\n\t"
        "mov %[covered], %[covered], lsr #16\n\t"
        "strh %[covered], [r3], #2\n\t"
        "ldr r4, [sp, #4]\n\t"
        "str r3, [sp]\n\t"
        "cmp r3, r4\n\t"
        "bne 1b\n\t"
        "add sp, sp, #8"
        : [line] "+r"(line), [dest] "+r"(dest), [cells] "+r"(cells), [covered] "+r"(covered),
          [cover] "+r"(cell_cover)
        : [rows] "r"(rows), [drawn] "r"(drawn), [copy] "i"(COPY ? 1 : 0),
          [next] "i"(NEXT ? 1 : 0)
        : "r3", "r4", "r5", "r6", "r7", "r8", "r9", "cc", "memory");
#undef KELVO_FIX_CELL
#else
    // The next line's cache lines are read on ARM only.
    uint8_t* cell_cover = cover + 2;
    for (int j = 0; j < 10; ++j, line += 32, cells += 4, cell_cover += 4) {
        if constexpr (COPY) {
            copy_pixels_32(line, dest);
            dest += 32;
        }
        uint32_t covered = 0;
        const auto cell = [&]<int C>() __attribute__((always_inline)) {
            const uint32_t tile_offset = cells[C].tile_offset;
            const uint32_t w = load_aligned<uint32_t>(rows + tile_offset);
            covered |= uint32_t{drawn[tile_offset / 4]} << (8 * C);
            const uint8_t* const p = cells[C].pairs;
            store_pixel_pair(line + 8 * C + 0, load_aligned<uint32_t>(p + 4 * (w & 0xFF)));
            store_pixel_pair(line + 8 * C + 2, load_aligned<uint32_t>(p + 4 * (w >> 8 & 0xFF)));
            store_pixel_pair(line + 8 * C + 4, load_aligned<uint32_t>(p + 4 * (w >> 16 & 0xFF)));
            store_pixel_pair(line + 8 * C + 6, load_aligned<uint32_t>(p + 4 * (w >> 24)));
        };
        cell.template operator()<0>();
        cell.template operator()<1>();
        cell.template operator()<2>();
        cell.template operator()<3>();
        const uint16_t low = static_cast<uint16_t>(covered),
                       high = static_cast<uint16_t>(covered >> 16);
        std::memcpy(__builtin_assume_aligned(cell_cover, 2), &low, 2);
        std::memcpy(__builtin_assume_aligned(cell_cover + 2, 2), &high, 2);
    }
#endif
}

// Whether band k is drawn front to back; if so, with the fix layer, its
// cells are gathered. Where the processor draws a pixel at a time, that pays
// when a fix layer fills most of the band: the fix is then drawn while the
// band before is copied to the screen, and each row of a sprite part under
// it costs a test of the coverage, or a few pixels. Elsewhere, and with the
// sprites mostly in sight, drawing back to front with pixel pairs costs
// less; a band of only a few parts is not worth counting its fix cells.
bool front_to_back(int band, bool fix) {
    switch (band_order) {
        case BandOrder::BackToFront:
            return false;
        case BandOrder::FrontToBack:
            if (fix) gather_band_fix_cells(band);
            return true;
        default:
            break;
    }
    constexpr uint32_t CROWDED_PARTS = 8, FILLED_CELLS = 60;  // of a band's 80
    if (!CONDITIONAL_PIXELS || !fix || band_part_count(band) < CROWDED_PARTS) return false;
    // Counted first without storing anything: most bands stop early. Column
    // by column: a column's cells share a cache line.
    const uint8_t* const classes = fix_tile_class.data();
    const uint16_t* entries = &vram[0x7002 + BAND_CELL_ROWS * band];
    uint32_t empty = 0;
    for (int x = 0; x < 40; ++x, entries += 32)
        for (int r = 0; r < BAND_CELL_ROWS; ++r)
            if (classes[entries[r] & 0x0FFF] == 0 && ++empty > 80 - FILLED_CELLS) return false;
    gather_band_fix_cells(band);
    return true;
}

// draw_fix_line_covering for band line k, copied to `dest` unless that is nullptr.
void draw_fix_line(int k, uint16_t* dest, bool first) {
    const bool next = k + 1 < SPRITE_BAND_LINES;
    if (dest)
        next ? draw_fix_line_covering<true, true>(k, dest, first)
             : draw_fix_line_covering<true, false>(k, dest, first);
    else
        next ? draw_fix_line_covering<false, true>(k, dest, first)
             : draw_fix_line_covering<false, false>(k, dest, first);
}

// Draws the screen from buffer line `first` (16 or more) to 239 in bands:
// the background, the sprites sorted into the bands and the fix layer, then
// the band is copied to the screen.
void draw_in_bands(int first, int last_line, bool sprites, bool fix) {
    sprite_bands_begin();
    if (sprites) {
        apply_vram_fixes();
        sort_all_sprites(last_line);
    }
    const uint16_t colour = frame_background;
    constexpr int BANDS = 224 / SPRITE_BAND_LINES;
    constexpr int LINES = SPRITE_BAND_LINES;
    const ptrdiff_t pitch = video_screen.pitch;
    // The first band drawn is prepared here, every later one by the copy of
    // the band before it: filled with the background, or, when it is drawn
    // front to back, given its fix layer.
    bool prepared = false;
    bool front = false;  // the band is drawn front to back
    fix_pairs_made = 0;
    for (int band = 0; band < BANDS; ++band) {
        const int top = 16 + LINES * band;
        // Band lines from `from` on are shown.
        const int from = first > top ? first - top : 0;
        if (from >= LINES) continue;
        if (!prepared) {
            front = sprites && front_to_back(band, fix);
            if (front && fix) {
                make_band_fix_pairs();
                for (int k = from; k < LINES; ++k) draw_fix_line(k, nullptr, k == from);
            } else {
                fill_band_lines(from, LINES - from, colour);
            }
            prepared = true;
        }
        if (front) {
            if (!fix) std::memset(band_coverage, 0, sizeof band_coverage);
            draw_sprite_band_front_to_back(band, band_pixels, band_coverage);
        } else {
            if (sprites) draw_sprite_band(band, band_pixels);
            if (fix)
                draw_fix_cells<BAND_PITCH>(BAND_PITCH, BAND_CELL_ROWS * band,
                                           BAND_CELL_ROWS * band + BAND_CELL_ROWS,
                                           band_pixels + 16);
        }
        const bool more = band + 1 < BANDS;
        const int screen_line = top + from - 8;
        front = more && sprites && front_to_back(band + 1, fix);
        if (front && fix) {
            make_band_fix_pairs();
            // Lines above the first shown one are not copied.
            for (int k = 0; k < from; ++k) draw_fix_line(k, nullptr, k == 0);
            uint16_t* dest = video_screen.pixels + screen_line * pitch;
            for (int k = from; k < LINES; ++k, dest += pitch) draw_fix_line(k, dest, k == 0);
        } else {
            copy_band_lines(from, LINES - from, screen_line, more, colour);
            // Lines above the first shown one were not copied, nor filled.
            if (more && from > 0) fill_band_lines(0, from, colour);
        }
    }
}

}  // namespace

// Only the title picture and the tests draw into the whole buffer now, so a
// plain fill does; frames clear only their bands.
void clear_render_buffer() {
    if (!render_buffer.pixels) return;
    frame_background = background_colour();
    std::fill(buffer_pixels.begin(), buffer_pixels.end(), frame_background);
}

// Kept out of line: the benchmarks count it apart.
__attribute__((noinline)) void draw_fix_layer() {
    if (!video_screen.pixels || !fix_line[0]) return;
    pair_colours_new_pass();
    screen_begin();
    // The screen is 320 pixels wide; its line length is fixed at compile time
    // when it has no padding.
    const ptrdiff_t pitch = video_screen.pitch;
    if (pitch == 320)
        draw_fix_cells<320>(pitch, 0, 28, fix_line[0]);
    else
        draw_fix_cells<0>(pitch, 0, 28, fix_line[0]);
    screen_end();
}

void render_frame(int line) {
    if (!skip_frame && render_buffer.pixels && video_screen.pixels) {
        if (next_blit_line <= 239) {
            screen_begin();
            draw_in_bands(next_blit_line < 16 ? 16 : next_blit_line, line,
                          video_enabled && !sprites_disabled, !fix_disabled);
            screen_end();
        } else if (!fix_disabled) {
            draw_fix_layer();
        }
        screen_present();
        frame_background = background_colour();
        next_blit_line = 16;
    }
    render_animation_step();
}

int video_init() {
    build_colour_table();
    vram.fill(0);
    std::memset(palette_ram, 0, sizeof palette_ram);
    std::memset(host_palette, 0, sizeof host_palette);
    if (!screen_attach()) {
        std::printf("Video: no screen surface\n");
        return 0;
    }
    render_buffer = {buffer_pixels.data(), BUFFER_WIDTH, BUFFER_HEIGHT, BUFFER_WIDTH};
    for (int k = 0; k < BUFFER_HEIGHT; ++k)
        buffer_line[k] = buffer_pixels.data() + k * BUFFER_WIDTH;
    for (int j = 0; j < 224; ++j) fix_line[j] = video_screen.pixels + (8 + j) * video_screen.pitch;
    next_blit_line = 16;
    build_shrink_tables();
    video_reset();
    return 1;
}

void video_power_on() {
    video_enabled = 1;
    sprites_disabled = 0;
    fix_disabled = 0;
    next_blit_line = 16;
    render_anim_timer = 0;
    if (render_buffer.pixels) clear_render_buffer();
}

void video_reset() {
    palette_select_bank(0);
    lspc.vram_address = 0;
    lspc.vram_modulo = 1;
    video_enabled = 1;
    sprites_disabled = 0;
    fix_disabled = 0;
    sprite_tile_used.fill(1);
}

void video_shutdown() {
    render_buffer = {};
    for (auto& p : buffer_line) p = nullptr;
    for (auto& p : fix_line) p = nullptr;
    screen_detach();
}
