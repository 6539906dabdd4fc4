// Pictures for video tests: write a 16-bit surface as PNG, and compare a
// surface with a golden PNG pixel for pixel.
#pragma once
#include <cstdint>
#include <string>

#include "frontend/png_write.h"  // write_surface_png

struct SDL_Surface;

// One pixel of a loaded picture (any format) as RGB565.
uint16_t picture_pixel565(SDL_Surface* picture, int x, int y);

// Compares surface with the PNG at golden_path in RGB565. Returns "" when they
// match, otherwise a description with the first differing pixels.
std::string compare_surface_with_png(SDL_Surface* surface, const std::string& golden_path);

// Compares the surface with tests/video/golden/<name>.png; with KELVO_UPDATE_GOLDEN=1
// in the environment it rewrites that file instead and reports a match.
std::string check_golden(SDL_Surface* surface, const std::string& name);
