// Writing a 16-bit RGB565 picture as a PNG picture.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct SDL_Surface;

// 1 on success.
int write_surface_png(SDL_Surface* surface, const std::string& path);
// pitch counts pixels from one line to the next.
int write_pixels_png(const uint16_t* pixels, int width, int height, ptrdiff_t pitch,
                     const std::string& path);
