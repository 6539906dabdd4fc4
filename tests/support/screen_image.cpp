#include "support/screen_image.h"

#include <SDL/SDL.h>
#include <SDL/SDL_image.h>
#include <zlib.h>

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

void put_be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void put_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put_be32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
    put_be32(out, static_cast<uint32_t>(crc));
}

// Reads one pixel of a loaded golden picture as RGB565.
uint16_t golden565(SDL_Surface* s, int x, int y) {
    const auto* p =
        static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
    Uint32 v = 0;
    std::memcpy(&v, p, s->format->BytesPerPixel);
    Uint8 r, g, b;
    SDL_GetRGB(v, s->format, &r, &g, &b);
    return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

}  // namespace

bool write_surface_png(SDL_Surface* surface, const std::string& path) {
    if (!surface || surface->format->BitsPerPixel != 16) return false;
    const int w = surface->w, h = surface->h;
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(h) * (1 + 3 * w));
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);  // filter: none
        for (int x = 0; x < w; ++x) {
            const uint16_t p = pixel565(surface, x, y);
            const uint8_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
            raw.push_back(static_cast<uint8_t>(r << 3 | r >> 2));
            raw.push_back(static_cast<uint8_t>(g << 2 | g >> 4));
            raw.push_back(static_cast<uint8_t>(b << 3 | b >> 2));
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9) !=
        Z_OK)
        return false;
    packed.resize(packed_size);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    put_be32(ihdr, static_cast<uint32_t>(w));
    put_be32(ihdr, static_cast<uint32_t>(h));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
    put_chunk(png, "IHDR", ihdr);
    put_chunk(png, "IDAT", packed);
    put_chunk(png, "IEND", {});
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    return std::fclose(f) == 0 && ok;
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
                const uint16_t want = golden565(golden, x, y);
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
