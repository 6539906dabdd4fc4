// Game start, identification by NGH number and the per-game fixes.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "common/game_fixes.h"

struct GameTableEntry {
    char name[12];
    uint16_t ngh;
    uint16_t pad;
};

constexpr int GAME_INDEX_UNLISTED = 99;

extern int32_t game_index;
extern char game_title[81];
extern char game_name[13];
extern const std::array<GameTableEntry, 98> game_table;

int game_start();
// Why the last game_start failed ("Cannot start NAME: REASON."), for the
// message screen and the command line; empty after a start that worked.
constexpr size_t GAME_START_PROBLEM_SIZE = 192;
extern char game_start_problem[GAME_START_PROBLEM_SIZE];
