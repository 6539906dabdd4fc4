/*
 * Turns PNG files into RGB565 pictures with an optional alpha plane, and draws pictures and filled
 * rectangles onto 16-bit surfaces, clipped to their edges. Loading checks the file's kind, size
 * and header before libpng decodes it to RGBA, which is then packed to 16 bits. A refused or
 * damaged file gives an empty picture, which drawing skips. The alpha plane exists only if some
 * pixel is not fully opaque, and drawing uses its absence to copy whole rows.
 */
#include "video/skin_picture.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// PNG stores numbers with the highest byte first: 00 00 01 40 reads as 320.
uint32_t big_endian32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Replaces libpng's own warning output; decoding carries on after a warning.
void png_quiet_warning(png_structp, png_const_charp) {}

// Decodes the whole file as 8-bit RGBA; false on any damage. Everything that
// outlives a jump out of libpng is the caller's (no local object changes
// after setjmp).
bool decode_rgba(FILE* f, std::vector<uint8_t>& rgba, std::vector<png_bytep>& rows, uint32_t& w,
                 uint32_t& h) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, png_quiet_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // An error in any libpng call below jumps back here with a non-zero result, so both structures
    // are freed in one place.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, f);
    // Set before the header is read, so that larger sides raise an error before the buffer is
    // sized from them.
    png_set_user_limits(png, SKIN_PICTURE_SIDE_MAX, SKIN_PICTURE_SIDE_MAX);
    png_read_info(png, info);
    w = png_get_image_width(png, info);
    h = png_get_image_height(png, info);
    // Every format becomes 8-bit RGBA: palettes and grey expanded, a
    // transparent colour turned into alpha, 16-bit samples cut to 8.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    // Adds opaque alpha only to pixels that have none; alpha from the file or from a transparent
    // colour is kept.
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The row pointers below are spaced w * 4 bytes apart, so a longer row would run past its
    // place. The error takes the setjmp path.
    if (png_get_rowbytes(png, info) != size_t{w} * 4) png_error(png, "unexpected row size");
    rgba.assign(size_t{w} * h * 4, 0);
    rows.resize(h);
    // These pointers lead into rgba, which must not be resized until the image is read.
    for (uint32_t y = 0; y < h; ++y) rows[y] = rgba.data() + size_t{y} * w * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

Picture skin_picture_load(const std::string& path) {
    // Never waits on a FIFO or a device in a picture's place.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st;
    const char* refusal = nullptr;
    // Holds the 8-byte signature, the first chunk's length, its type at 12, then width at 16 and
    // height at 20. A shorter file is refused.
    uint8_t head[24] = {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        refusal = "not a regular file";
    } else if (st.st_size > SKIN_PICTURE_FILE_MAX) {
        refusal = "file too large";
    } else if (read(fd, head, sizeof head) != sizeof head ||
               std::memcmp(head, PNG_SIGNATURE, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) {
        refusal = "not a PNG picture";
    } else if (big_endian32(head + 16) > SKIN_PICTURE_SIDE_MAX ||
               big_endian32(head + 20) > SKIN_PICTURE_SIDE_MAX) {
        std::printf("Skin picture %s: %ux%u pixels, more than %ux%u: not shown\n", path.c_str(),
                    big_endian32(head + 16), big_endian32(head + 20), SKIN_PICTURE_SIDE_MAX,
                    SKIN_PICTURE_SIDE_MAX);
        close(fd);
        return {};
    }
    if (refusal) {
        std::printf("Skin picture %s: %s: not shown\n", path.c_str(), refusal);
        close(fd);
        return {};
    }
    // The header check moved the file position on by 24 bytes, while libpng expects to start at
    // the signature.
    if (lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return {};
    }
    // On success the stream owns the descriptor and fclose closes it; only a failed fdopen leaves
    // it to be closed here.
    FILE* f = fdopen(fd, "rb");
    if (!f) {
        close(fd);
        return {};
    }
    std::vector<uint8_t> rgba;
    std::vector<png_bytep> rows;
    uint32_t w = 0, h = 0;
    const bool decoded = decode_rgba(f, rgba, rows, w, h);
    std::fclose(f);
    if (!decoded || w == 0 || h == 0) {
        std::printf("Skin picture %s: damaged: not shown\n", path.c_str());
        return {};
    }
    Picture p;
    p.width = static_cast<int32_t>(w);
    p.height = static_cast<int32_t>(h);
    p.pixels.resize(size_t{w} * h);
    bool opaque = true;
    // Keeps the top 5, 6 and 5 bits of the channels: FF 80 00 becomes 0xFC00.
    for (size_t i = 0; i < p.pixels.size(); ++i) {
        const uint8_t* c = &rgba[4 * i];
        p.pixels[i] = static_cast<uint16_t>((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | (c[2] >> 3));
        opaque = opaque && c[3] == 0xFF;
    }
    if (!opaque) {
        p.alpha.resize(p.pixels.size());
        for (size_t i = 0; i < p.alpha.size(); ++i) p.alpha[i] = rgba[4 * i + 3];
    }
    return p;
}

namespace {

// Weighs each channel by a out of 255, with 127 added to round to nearest: red 31 over 0 at a =
// 128 gives 4095 / 255 = 16. The weights add up to 255, so no channel outgrows its field.
uint16_t mix(uint16_t over, uint16_t under, unsigned a) {
    const unsigned r = ((over >> 11) * a + (under >> 11) * (255 - a) + 127) / 255;
    const unsigned g = (((over >> 5) & 0x3F) * a + ((under >> 5) & 0x3F) * (255 - a) + 127) / 255;
    const unsigned b = ((over & 0x1F) * a + (under & 0x1F) * (255 - a) + 127) / 255;
    return static_cast<uint16_t>(r << 11 | g << 5 | b);
}

}  // namespace

void picture_draw(const Picture& picture, PixelSurface& to, int x, int y, bool blend) {
    if (!to.pixels || picture.width <= 0) return;
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + picture.width, to.width);
    const int y1 = std::min(y + picture.height, to.height);
    if (x0 >= x1 || y0 >= y1) return;
    const bool alpha = blend && !picture.alpha.empty();
    for (int py = y0; py < y1; ++py) {
        // Skips what is clipped off at the top and left: with x = -10, drawing starts at the
        // picture's column 10.
        const size_t from = size_t(py - y) * picture.width + (x0 - x);
        // The pitch counts pixels, not bytes.
        uint16_t* line = to.pixels + py * to.pitch;
        // Transparent pixels are copied too when blending is off.
        if (!alpha) {
            std::memcpy(line + x0, &picture.pixels[from], sizeof(uint16_t) * (x1 - x0));
            continue;
        }
        for (int px = x0; px < x1; ++px) {
            const size_t i = from + (px - x0);
            const unsigned a = picture.alpha[i];
            if (a == 255)
                line[px] = picture.pixels[i];
            else if (a != 0)
                line[px] = mix(picture.pixels[i], line[px], a);
        }
    }
}

// The right and bottom edges are exclusive: x = 310 with w = 20 on a 320-pixel surface fills
// columns 310 to 319.
void surface_fill(PixelSurface& to, int x, int y, int w, int h, uint16_t colour) {
    if (!to.pixels) return;
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + w, to.width), y1 = std::min(y + h, to.height);
    for (int py = y0; py < y1; ++py)
        std::fill(to.pixels + py * to.pitch + x0, to.pixels + py * to.pitch + x1, colour);
}
