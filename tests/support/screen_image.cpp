#include "support/screen_image.h"

#include <SDL/SDL.h>
#include <SDL/SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

uint16_t pixel565(SDL_Surface* s, int x, int y) {
    const auto* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
    uint16_t p;
    std::memcpy(&p, row + 2 * x, 2);
    return p;
}


}  // namespace

uint16_t picture_pixel565(SDL_Surface* s, int x, int y) {
    const auto* p =
        static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
    Uint32 v = 0;
    std::memcpy(&v, p, s->format->BytesPerPixel);
    Uint8 r, g, b;
    SDL_GetRGB(v, s->format, &r, &g, &b);
    return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

std::string compare_surface_with_png(SDL_Surface* surface, const std::string& golden_path) {
    SDL_Surface* golden = IMG_Load(golden_path.c_str());
    if (!golden) return "cannot read " + golden_path;
    std::string report;
    if (golden->w != surface->w || golden->h != surface->h) {
        report = "size differs from " + golden_path;
    } else {
        int differing = 0;
        char line[128];
        for (int y = 0; y < surface->h; ++y)
            for (int x = 0; x < surface->w; ++x) {
                const uint16_t want = picture_pixel565(golden, x, y);
                const uint16_t got = pixel565(surface, x, y);
                if (want == got) continue;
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
    }
    SDL_FreeSurface(golden);
    return report;
}

std::string check_golden(SDL_Surface* surface, const std::string& name) {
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
