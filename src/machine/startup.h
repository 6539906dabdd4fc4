// Program start-up and exit.
#pragma once
#include <string>

#include "common/paths.h"

int startup();
// Steps of startup, for tools that drive the same path: start-up up to the
// file browser (0 when the program is to end), and the game start that
// follows a choice (nonzero when the game's files were loaded).
int startup_prepare();
// The rest of startup after startup_prepare: the file browser, then the
// chosen game until it ends; returns 0.
int startup_run();
int startup_start_game();
void exit_handler();
