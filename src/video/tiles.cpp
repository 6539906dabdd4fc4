// Minimal stand-in until tile conversion lands.
#include "video/tiles.h"

std::array<uint8_t, 32768> sprite_tile_used{};
std::array<uint8_t, 4096> fix_tile_class{};

void convert_sprite_tiles(uint8_t*, uint32_t, uint32_t) {}
void convert_fix_tiles(uint8_t*, uint32_t, uint32_t) {}
