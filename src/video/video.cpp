// Frame output: sprites go into render_buffer, its visible part is copied to the
// screen, the fix layer is drawn straight into the screen on top, then the
// screen is presented and the buffer cleared to the background colour.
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

uint8_t video_enabled = 1;
uint8_t sprites_disabled = 0;
uint8_t fix_disabled = 0;

PixelSurface render_buffer;
uint16_t* buffer_line[256] = {};
uint16_t* fix_line[224] = {};
int32_t next_blit_line = 16;
uint32_t render_anim_timer = 0;

namespace {

constexpr int BUFFER_WIDTH = 352;
constexpr int BUFFER_HEIGHT = 256;

alignas(16) std::array<uint16_t, BUFFER_WIDTH * BUFFER_HEIGHT> buffer_pixels{};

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

void draw_all_sprites(int line) {
    if (game_fix.sprite_order && !(vram[0x8202] & 0x40) && (vram[0x8203] & 0x40)) {
        // This game expects sprites 0 and 1 and the chain at sprite 2 on top.
        uint32_t d = 4;
        while (d < SPRITE_COUNT && (vram[0x8200 + d] & 0x40)) ++d;
        draw_sprites(d, SPRITE_COUNT, line);
        draw_sprites(0, d, line);
        return;
    }
    draw_sprites(0, SPRITE_COUNT, line);
}

#if defined(__arm__)
// ARM moves and fills lines with block transfers of eight words; the compiler
// does not group plain word copies into them. Buffer and screen lines start at
// multiples of 4 bytes (the screen's pitch is checked when it is attached).

// Fills buffer lines first-last (inclusive) with the background colour.
void fill_buffer_lines(int first, int last, uint16_t colour) {
    if (first > last) return;
    const uint32_t fill = colour | uint32_t{colour} << 16;
    static_assert(BUFFER_WIDTH == 22 * 16, "a buffer line is 22 blocks of 8 words");
    // The buffer's lines follow one another.
    uint16_t* p = buffer_line[first];
    uint32_t lines = static_cast<uint32_t>(last - first + 1);
    asm volatile(
        "mov r4, %[f]\n\tmov r5, %[f]\n\tmov r6, %[f]\n\tmov r7, %[f]\n\t"
        "mov r8, %[f]\n\tmov r9, %[f]\n\tmov r10, %[f]\n\tmov r3, %[f]\n"
        "1:\n\t"
        ".rept 22\n\t"
        "stmia %[p]!, {r3-r10}\n\t"
        ".endr\n\t"
        "subs %[n], %[n], #1\n\t"
        "bne 1b"
        : [p] "+r"(p), [n] "+r"(lines)
        : [f] "r"(fill)
        : "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "cc", "memory");
}

// Copies buffer lines first_line-239, columns 16-335, to the screen from line
// first_line - 8, and clears the whole buffer to the background colour.
void copy_to_screen_and_clear(int first_line) {
    const uint16_t colour = background_colour();
    const ptrdiff_t pitch = video_screen.pitch;
    auto* dest = video_screen.pixels + (first_line - 8) * pitch;
    for (int y = first_line; y < 240; ++y, dest += pitch) {
        const uint16_t* from = buffer_line[y] + 16;
        uint16_t* to = dest;
        asm volatile(
            ".rept 20\n\t"
            "ldmia %[from]!, {r3-r10}\n\t"
            "stmia %[to]!, {r3-r10}\n\t"
            ".endr"
            : [from] "+r"(from), [to] "+r"(to)
            :
            : "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "memory");
    }
    fill_buffer_lines(0, BUFFER_HEIGHT - 1, colour);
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

// Moves eight pixels from the buffer to the screen and fills their place.
inline __attribute__((always_inline)) void move_chunk(uint16_t* from, uint16_t* to,
                                                      const Chunk& fill) {
    Chunk v;
    std::memcpy(&v, __builtin_assume_aligned(from, 4), sizeof v);
    store_chunk(to, v);
    store_chunk(from, fill);
}

template <size_t... K>
inline __attribute__((always_inline)) void move_chunks(uint16_t* from, uint16_t* to,
                                                       const Chunk& fill,
                                                       std::index_sequence<K...>) {
    (move_chunk(from + 8 * K, to + 8 * K, fill), ...);
}

// Fills buffer lines first-last (inclusive) with the background colour.
void fill_buffer_lines(int first, int last, uint16_t colour) {
    const Chunk fill = fill_chunk(colour);
    for (int y = first; y <= last; ++y)
        fill_chunks(buffer_line[y], fill, std::make_index_sequence<BUFFER_WIDTH / 8>{});
}

// Copies buffer lines first_line-239, columns 16-335, to the screen from line
// first_line - 8, and clears the whole buffer to the background colour: each
// line is filled as soon as it has been copied.
void copy_to_screen_and_clear(int first_line) {
    const uint16_t colour = background_colour();
    const Chunk fill = fill_chunk(colour);
    const ptrdiff_t pitch = video_screen.pitch;
    auto* dest = video_screen.pixels + (first_line - 8) * pitch;
    for (int y = first_line; y < 240; ++y, dest += pitch) {
        uint16_t* line = buffer_line[y];
        fill_chunks(line, fill, std::make_index_sequence<2>{});
        move_chunks(line + 16, dest, fill, std::make_index_sequence<320 / 8>{});
        fill_chunks(line + 336, fill, std::make_index_sequence<2>{});
    }
    fill_buffer_lines(0, first_line - 1, colour);
    fill_buffer_lines(240, BUFFER_HEIGHT - 1, colour);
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
template <ptrdiff_t PITCH, size_t... Y>
inline __attribute__((always_inline)) void draw_fix_cell(const uint8_t* src, uint8_t tile_class,
                                                         uint32_t palette, uint32_t offsets,
                                                         uint16_t* dest, ptrdiff_t pitch,
                                                         std::index_sequence<Y...>) {
    if constexpr (PITCH != 0) pitch = PITCH;
    if constexpr (CONDITIONAL_PIXELS) {
        const auto* pal =
            reinterpret_cast<const uint8_t*>(host_palette[palette_bank] + 16 * palette);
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

template <ptrdiff_t PITCH>
KELVO_SCALAR_STORES void draw_fix_cells(ptrdiff_t pitch) {
    uint32_t offsets = COLOUR_OFFSETS;
    opaque_value(offsets);
    for (int x = 0; x < 40; ++x) {
        const uint16_t* column = &vram[0x7002 + 32 * x];
        for (int y = 0; y < 28; ++y) {
            const uint16_t entry = column[y];
            const uint32_t tile = entry & 0x0FFF;
            const uint8_t tile_class = fix_tile_class[tile];
            if (tile_class == 0) continue;
            draw_fix_cell<PITCH>(mem.fix_ram + 32 * tile, tile_class, entry >> 12u, offsets,
                                 fix_line[8 * y] + 8 * x, pitch, std::make_index_sequence<8>{});
        }
    }
}

}  // namespace

void clear_render_buffer() {
    if (!render_buffer.pixels) return;
    fill_buffer_lines(0, BUFFER_HEIGHT - 1, background_colour());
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
        draw_fix_cells<320>(pitch);
    else
        draw_fix_cells<0>(pitch);
    screen_end();
}

void render_frame(int line) {
    if (!skip_frame && render_buffer.pixels && video_screen.pixels) {
        if (video_enabled && !sprites_disabled && next_blit_line <= 239) {
            apply_vram_fixes();
            draw_all_sprites(line);
        }
        // The buffer is cleared as it is copied (neither the fix layer nor the
        // flip touches it or the palette), else after the flip.
        bool cleared = false;
        if (next_blit_line <= 239) {
            screen_begin();
            copy_to_screen_and_clear(next_blit_line);
            screen_end();
            cleared = true;
            next_blit_line = line + 1;
        }
        if (!fix_disabled) draw_fix_layer();
        screen_present();
        if (!cleared) clear_render_buffer();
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
