// Writing a 16-bit RGB565 picture as a PNG picture.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

// pitch counts pixels from one line to the next.
int write_pixels_png(const uint16_t* pixels, int width, int height, ptrdiff_t pitch,
                     const std::string& path);
// 1 on success.
inline int write_surface_png(const PixelSurface& surface, const std::string& path) {
    return write_pixels_png(surface.pixels, surface.width, surface.height, surface.pitch, path);
}
