// The skins' PNG pictures, loaded only when their size is sane: a picture's
// decoded pixels are held in memory, so one that claims thousands of pixels
// a side is refused before it is decoded.
#pragma once
#include <cstdint>
#include <string>

struct SDL_Surface;

// Far more than the 320x240 screen shows; a picture of this size decodes to 4 MiB.
constexpr uint32_t SKIN_PICTURE_SIDE_MAX = 1024;
constexpr long SKIN_PICTURE_FILE_MAX = 16L << 20;

// The picture in the PNG file at path, or nullptr (missing, not a regular
// file, not a PNG, too large, or damaged). Refusals of a file that is there
// print one line.
SDL_Surface* skin_picture_load(const std::string& path);
