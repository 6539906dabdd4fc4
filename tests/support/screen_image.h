// Pictures for video tests: read a PNG picture, write a 16-bit surface as PNG,
// and compare a surface with a golden PNG pixel for pixel.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/png_write.h"  // write_surface_png
#include "platform/platform.h"

// A PNG picture of any format and size, as RGB565.
struct Image565 {
    int width = 0;
    int height = 0;
    std::vector<uint16_t> pixels;
    uint16_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // 8-bit RGB of a pixel packed as 0xRRGGBB (from the 565 value).
    uint32_t rgb(int x, int y) const;
};
// False when the file cannot be read as a PNG picture.
bool read_png565(const std::string& path, Image565& out);

// Compares surface with the PNG at golden_path in RGB565. Returns "" when they
// match, otherwise a description with the first differing pixels.
std::string compare_surface_with_png(const PixelSurface& surface, const std::string& golden_path);

// Compares the surface with tests/video/golden/<name>.png; with KELVO_UPDATE_GOLDEN=1
// in the environment it rewrites that file instead and reports a match.
std::string check_golden(const PixelSurface& surface, const std::string& name);
