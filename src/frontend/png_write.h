// Writing a 16-bit RGB565 surface as a PNG picture.
#pragma once
#include <string>

struct SDL_Surface;

// 1 on success.
int write_surface_png(SDL_Surface* surface, const std::string& path);
