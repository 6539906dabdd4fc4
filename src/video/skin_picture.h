// The skins' PNG pictures, loaded only when their size is sane: a picture's
// decoded pixels are held in memory, so one that claims thousands of pixels
// a side is refused before it is decoded. Pictures are decoded with libpng
// into RGB565 pixels the program draws with.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

// Far more than the 320x240 screen shows; a picture of this size decodes to 4 MiB.
constexpr uint32_t SKIN_PICTURE_SIDE_MAX = 1024;
constexpr long SKIN_PICTURE_FILE_MAX = 16L << 20;

struct Picture {
    int32_t width = 0;  // 0: no picture
    int32_t height = 0;
    std::vector<uint16_t> pixels;  // RGB565, width per line
    std::vector<uint8_t> alpha;    // 0-255 per pixel; empty when the picture is opaque
};

// The picture in the PNG file at path; an empty one (width 0) when it is
// missing, not a regular file, not a PNG, too large, or damaged. Refusals of
// a file that is there print one line.
Picture skin_picture_load(const std::string& path);

// Draws the picture with its top left corner at (x, y), clipped to the
// surface; with `blend` its alpha mixes it with what is there, else it is
// copied as it is.
void picture_draw(const Picture& picture, PixelSurface& to, int x, int y, bool blend);
// Fills the rectangle [x, x + w) x [y, y + h), clipped to the surface.
void surface_fill(PixelSurface& to, int x, int y, int w, int h, uint16_t colour);
inline void surface_fill(PixelSurface& to, uint16_t colour) {
    surface_fill(to, 0, 0, to.width, to.height, colour);
}
