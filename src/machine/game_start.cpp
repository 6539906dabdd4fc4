// Minimal stand-in until game start lands.
#include "machine/game_start.h"

int32_t game_ngh = 0;
int32_t game_index = GAME_INDEX_UNLISTED;
char game_title[81] = {};
char game_name[13] = {};
const std::array<GameTableEntry, 98> game_table{};

int game_start() { return 0; }
