/*
 * Resets game_fix to an all-zero entry, then copies in the one matching game_ngh, so nothing
 * carries over.
 */
#include "common/game_fixes.h"

int32_t game_ngh = 0;
GameFix game_fix{};

void game_fix_select() {
    game_fix = GameFix{};
    for (const GameFix& f : game_fixes)
        if (f.ngh == game_ngh) game_fix = f;
}
