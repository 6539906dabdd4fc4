// The row steps shared by the sprite and fix renderers. A packed row holds
// 4-bit colours, pixel x in bits 4x+3 .. 4x of its little-endian word (byte j:
// pixel 2j in the low nibble, 2j + 1 in the high one); colour 0 is transparent.
//
// On ARM every pixel is taken out of the row word already scaled to the byte
// offset of its palette entry, which is 0 for a transparent pixel: one
// shift-and-mask instruction that also sets the flags, then a load and a store
// executed only when the colour is not 0. Each drawn pixel costs three
// instructions and no branch, whatever the row holds.
//
// Elsewhere a branch per pixel costs more than sorting the rows, so a row of a
// shrunk strip is drawn in one of three ways, chosen once per row:
// - every drawn column transparent: nothing to do;
// - every drawn column opaque: the row is spread to one colour per byte (two
//   masks and a shift of the row word, two stores), then each pixel is a byte
//   load, a colour fetch and a store;
// - otherwise each pixel is tested before it is stored.
//
// Full-width sprite strips draw two pixels per store through the palette's
// pair colours (palette.h), one byte of the row for each pair: on ARM where a
// run of the row is opaque, elsewhere for opaque halves of rows as they are and
// for the others merged with the buffer under a mask, which the fix layer
// there does too.
#pragma once
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "the packed tile rows are read as little-endian words");

// GCC would pack the stores of a row into vector registers, at the cost of more
// instructions than the plain stores.
#if defined(__GNUC__) && !defined(__clang__)
#define KELVO_SCALAR_STORES __attribute__((optimize("no-tree-slp-vectorize")))
#else
#define KELVO_SCALAR_STORES
#endif

// Loads a word from an address that is a multiple of its size: the tile rows
// (the tile memories come from calloc, aligned for any type, and a row sits at
// a multiple of its size), the palettes and the renderer's own tables. Said so,
// the compiler uses plain loads where the processor has no unaligned ones
// (ARMv4T) instead of a call to memcpy.
template <typename Word>
inline __attribute__((always_inline)) Word load_aligned(const void* p) {
    Word w;
    std::memcpy(&w, __builtin_assume_aligned(p, sizeof(Word)), sizeof w);
    return w;
}

#if defined(__arm__)
constexpr bool CONDITIONAL_PIXELS = true;
#else
constexpr bool CONDITIONAL_PIXELS = false;
#endif

// Hides a value's origin from the optimiser: a constant then stays in a
// register where an instruction can combine it with a shifted operand, and
// GCC does not re-extend every masked nibble before using it as an index.
template <typename T>
inline __attribute__((always_inline)) void opaque_value(T& v) {
    asm("" : "+r"(v));
}

// The data cache of the ARM920T takes a line in only when it is read, so a
// store to a line that has been pushed out goes to memory on its own: a
// renderer reads one pixel of a row (PIXEL, counted from p) before it stores
// the row, and the row's stores then go to the cache.
template <int PIXEL = 0>
inline __attribute__((always_inline)) void touch_line(const uint16_t* p) {
#if defined(__arm__)
    uint32_t v;
    asm volatile("ldrh %0, [%1, #%c2]" : "=r"(v) : "r"(p), "i"(2 * PIXEL) : "memory");
#else
    (void)p;
#endif
}

// ---- conditional pixels (ARM) ----

// The mask that takes a colour, scaled by 4, out of a shifted row word. The
// renderers hold it in a register (see opaque_value).
constexpr uint32_t COLOUR_OFFSETS = 0x3C;

// Pixel I (0-7) of row word w as the byte offset of its entry in a palette of
// 32-bit entries; 0 for a transparent pixel.
template <int I>
inline __attribute__((always_inline)) uint32_t colour_offset(uint32_t w, uint32_t offsets) {
    static_assert(I >= 0 && I < 8);
    if constexpr (I == 0)
        return (w << 2) & offsets;
    else
        return (w >> (4 * I - 2)) & offsets;
}

// Draws pixel I of w at dest unless it is transparent. pal points at entry 0 of
// the palette; an entry's low 16 bits are the pixel.
template <int I>
inline __attribute__((always_inline)) void put_pixel(uint32_t w, uint32_t offsets,
                                                     const uint8_t* pal, uint16_t* dest) {
    const uint32_t offset = colour_offset<I>(w, offsets);
    if (offset != 0) *dest = static_cast<uint16_t>(load_aligned<uint32_t>(pal + offset));
}

// ---- two pixels per store ----

// Stores two pixels, the first in the low half of v. Where the processor has no
// unaligned stores (ARM) p is a multiple of 4 bytes: the renderers there pick
// their pixel pairs by the parity of the column they start at.
inline __attribute__((always_inline)) void store_pixel_pair(uint16_t* p, uint32_t v) {
    if constexpr (CONDITIONAL_PIXELS)
        std::memcpy(__builtin_assume_aligned(p, 4), &v, sizeof v);
    else
        std::memcpy(p, &v, sizeof v);
}

// The two halves of a pair of pixels swapped (one rotation).
inline __attribute__((always_inline)) uint32_t swap_pixels(uint32_t v) {
    return v >> 16 | v << 16;
}

// For a byte b of a packed row, the halves of a pixel pair that its
// transparent nibbles leave as they are: (dest & pair_keep[b]) | pair colours.
constexpr std::array<uint32_t, 256> make_pair_keep(bool swapped) {
    std::array<uint32_t, 256> t{};
    for (uint32_t b = 0; b < 256; ++b) {
        const uint32_t low = (b & 15) == 0 ? 0xFFFF : 0, high = (b >> 4) == 0 ? 0xFFFF : 0;
        t[b] = swapped ? high | low << 16 : low | high << 16;
    }
    return t;
}
inline constexpr std::array<uint32_t, 256> pair_keep = make_pair_keep(false);
// The same for the pair with its pixels swapped.
inline constexpr std::array<uint32_t, 256> pair_keep_swapped = make_pair_keep(true);

// Draws the pixel pair of a row byte b over the two pixels at p (anywhere: for
// processors with unaligned accesses), its pixels swapped if SWAPPED.
template <bool SWAPPED>
inline __attribute__((always_inline)) void put_pair_over(uint16_t* p, size_t b,
                                                         const uint32_t* pairs) {
    uint32_t d;
    std::memcpy(&d, p, sizeof d);
    if constexpr (SWAPPED)
        d = (d & pair_keep_swapped[b]) | swap_pixels(pairs[b]);
    else
        d = (d & pair_keep[b]) | pairs[b];
    std::memcpy(p, &d, sizeof d);
}

// The mask that takes a byte, scaled by 4, out of a shifted row word; held in a
// register like COLOUR_OFFSETS.
constexpr uint32_t PAIR_OFFSETS = 0x3FC;

// Byte B (0-3) of w as the byte offset of its entry in a pair colour table.
template <int B>
inline __attribute__((always_inline)) uint32_t pair_offset(uint32_t w, uint32_t offsets) {
    static_assert(B >= 0 && B < 4);
    if constexpr (B == 0)
        return (w << 2) & offsets;
    else
        return (w >> (8 * B - 2)) & offsets;
}

// True when no nibble of w is 0, given ONES = 0x11111111 (held in a register).
// A zero nibble borrows in the subtraction and keeps its top bit, which no
// non-zero nibble does unless a zero below it borrowed first; such a row is
// then only drawn the slower way.
inline __attribute__((always_inline)) bool no_zero_nibble(uint32_t w, uint32_t ones) {
    return ((w - ones) & ~w & (ones << 3)) == 0;
}

// ---- sorted rows (other processors) ----

// Makes the compiler keep `v` in memory as written: the spread row is read back
// a byte at a time, which costs less than taking the bytes out of a register.
template <typename T>
inline __attribute__((always_inline)) void keep_in_memory(T& v) {
    asm("" : "+m"(v));
}

template <typename Word>
constexpr Word repeat_nibble(uint8_t n) {
    Word w = 0;
    for (size_t i = 0; i < 2 * sizeof(Word); ++i) w = static_cast<Word>(w << 4 | n);
    return w;
}

// Nibble mask of the columns drawn (out[s] >= 0).
template <typename Word, size_t N>
constexpr Word drawn_nibbles(const std::array<int8_t, N>& out) {
    Word m = 0;
    for (size_t s = 0; s < N; ++s)
        if (out[s] >= 0) m |= static_cast<Word>(Word{0xF} << (4 * s));
    return m;
}

// True when no nibble of `w` selected by DRAWN is 0. The undrawn nibbles are
// forced to 15; a zero nibble then borrows in the subtraction and keeps its top
// bit, which no non-zero nibble does unless a zero below it borrowed first.
template <typename Word, Word DRAWN>
inline __attribute__((always_inline)) bool all_opaque(Word w) {
    constexpr Word ones = repeat_nibble<Word>(0x1);
    constexpr Word tops = repeat_nibble<Word>(0x8);
    const Word x = w | static_cast<Word>(~DRAWN);
    return (static_cast<Word>(x - ones) & static_cast<Word>(~x) & tops) == 0;
}

// One row spread to one colour per byte: word 0 holds the even columns, word 1
// the odd ones, so column s is byte s / 2 of word s % 2.
template <typename Word>
struct SpreadRow {
    Word half[2];
};

template <typename Word>
inline __attribute__((always_inline)) void spread_row(Word w, SpreadRow<Word>& row) {
    constexpr Word low_nibbles = repeat_nibble<Word>(0xF) / 0x11;  // 0x0F in every byte
    row.half[0] = w & low_nibbles;
    row.half[1] = (w >> 4) & low_nibbles;
    keep_in_memory(row);
}

// Source column S of a spread row goes to dest[C]; C < 0: the column is not drawn.
template <int S, int C, typename Word>
inline __attribute__((always_inline)) void put_opaque(const SpreadRow<Word>& row,
                                                      const uint32_t* pal, uint16_t* dest) {
    if constexpr (C >= 0) {
        const size_t n = reinterpret_cast<const uint8_t*>(&row.half[S & 1])[S / 2];
        dest[C] = static_cast<uint16_t>(pal[n]);
    }
}

// Draws the nibbles of the byte b that are not 0: the low one to dest[LO], the
// high one to dest[HI]; a negative column means that nibble is not drawn.
template <int LO, int HI>
inline __attribute__((always_inline)) void put_byte_pixels(size_t b, const uint32_t* pal,
                                                           uint16_t* dest) {
    opaque_value(b);
    if constexpr (HI >= 0) {
        const size_t n = b >> 4;
        if (n != 0) dest[HI] = static_cast<uint16_t>(pal[n]);
    }
    if constexpr (LO >= 0) {
        const size_t n = b & 15;
        if (n != 0) dest[LO] = static_cast<uint16_t>(pal[n]);
    }
}

// The same for byte J of a packed row.
template <int J, int LO, int HI>
inline __attribute__((always_inline)) void put_pixel_pair(const uint8_t* src, const uint32_t* pal,
                                                          uint16_t* dest) {
    if constexpr (LO >= 0 || HI >= 0) put_byte_pixels<LO, HI>(src[J], pal, dest);
}
