// The pixel step shared by the sprite and fix renderers: one byte of a packed
// row holds two 4-bit pixels, low nibble first; colour 0 is transparent.
#pragma once
#include <cstddef>
#include <cstdint>

// Hides a value's origin from the optimiser. Without it GCC re-extends every
// masked nibble before using it as an index, one extra instruction per pixel.
template <typename T>
inline __attribute__((always_inline)) void opaque_value(T& v) {
    asm("" : "+r"(v));
}

// Draws the nibbles of src[J]: the low one to dest[LO], the high one to dest[HI];
// a negative column means that nibble is not drawn.
template <int J, int LO, int HI>
inline __attribute__((always_inline)) void put_pixel_pair(const uint8_t* src, const uint32_t* pal,
                                                          uint16_t* dest) {
    if constexpr (LO >= 0 || HI >= 0) {
        size_t b = src[J];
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
}
