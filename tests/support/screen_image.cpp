/*
 * Checks rendered surfaces against golden PNG pictures. Goldens are reduced to RGB565 on reading,
 * so the comparison is exact in the surface's own format. check_golden ties it together: it either
 * rewrites the golden or compares, and on a mismatch it also saves the actual picture in the build
 * tree.
 */
#include "support/screen_image.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

uint32_t Image565::rgb(int x, int y) const {
    const uint16_t p = at(x, y);
    const uint32_t r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
    // The top bits are repeated in the low ones so that full scale stays full: 0x1F becomes 0xFF
    // and 0x10 becomes 0x84.
    return ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
}

bool read_png565(const std::string& path, Image565& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Asking for RGB makes libpng convert whatever the file holds to three bytes per pixel. It
    // must be set before PNG_IMAGE_SIZE, which works from the format.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels.resize(static_cast<size_t>(out.width) * out.height);
    for (size_t i = 0; i < out.pixels.size(); ++i) {
        const uint8_t* c = &rgb[3 * i];
        // Dropping the low bits undoes the widening in Image565::rgb. For example, (255, 130, 8)
        // becomes 31, 32 and 1, packed as 0xFC01.
        out.pixels[i] = static_cast<uint16_t>((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | (c[2] >> 3));
    }
    return true;
}

std::string compare_surface_with_png(const PixelSurface& surface, const std::string& golden_path) {
    Image565 golden;
    if (!read_png565(golden_path, golden)) return "cannot read " + golden_path;
    if (golden.width != surface.width || golden.height != surface.height)
        return "size differs from " + golden_path;
    std::string report;
    int differing = 0;
    char line[128];
    for (int y = 0; y < surface.height; ++y)
        for (int x = 0; x < surface.width; ++x) {
            const uint16_t want = golden.at(x, y);
            // The pitch counts pixels, not bytes, and may differ from the width.
            const uint16_t got = surface.pixels[y * surface.pitch + x];
            if (want == got) continue;
            // Only the first eight differences are listed, but counting goes on so that the
            // heading can give the total.
            if (differing < 8) {
                std::snprintf(line, sizeof line, "  (%d,%d): got 0x%04X, golden 0x%04X\n", x, y,
                              got, want);
                report += line;
            }
            ++differing;
        }
    if (differing) {
        std::snprintf(line, sizeof line, "%d pixels differ from ", differing);
        report = line + golden_path + "\n" + report;
    }
    return report;
}

std::string check_golden(const PixelSurface& surface, const std::string& name) {
    const std::string path = std::string(KELVO_SOURCE_DIR) + "/tests/video/golden/" + name + ".png";
    const char* update = std::getenv("KELVO_UPDATE_GOLDEN");
    if (update && std::strcmp(update, "1") == 0) {
        if (!write_surface_png(surface, path)) return "cannot write " + path;
        return "";
    }
    std::string report = compare_surface_with_png(surface, path);
    if (!report.empty()) {
        const std::string actual = std::string(KELVO_BINARY_DIR) + "/" + name + ".actual.png";
        write_surface_png(surface, actual);
        report += "picture written to " + actual;
    }
    return report;
}
