/*
 * Expands RGB565 lines one at a time into an 8-bit RGB row for libpng, so only one converted line
 * is held.
 */
#include "frontend/png_write.h"

#include <png.h>

#include <cstdio>
#include <vector>

int write_pixels_png(const uint16_t* pixels, int width, int height, ptrdiff_t pitch,
                     const std::string& path) {
    if (!pixels || width <= 0 || height <= 0) return 0;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // An error in a later libpng call jumps back here with a nonzero value, so this branch also
    // cleans up after a half-written picture.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return 0;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        const uint16_t* px = pixels + y * pitch;
        for (int x = 0; x < width; ++x) {
            uint16_t p = px[x];
            uint8_t r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
            // The top bits repeat in the low ones to reach full scale: red 31 gives 248 | 7 = 255.
            row[3 * x + 0] = static_cast<png_byte>((r << 3) | (r >> 2));
            row[3 * x + 1] = static_cast<png_byte>((g << 2) | (g >> 4));
            row[3 * x + 2] = static_cast<png_byte>((b << 3) | (b >> 2));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may be written only now, so a failed close means failure.
    return std::fclose(f) == 0 ? 1 : 0;
}
