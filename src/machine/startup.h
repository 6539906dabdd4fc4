// Program start-up and exit.
#pragma once
#include <string>

#include "common/paths.h"
#include "common/version.h"

// What the desktop program's command line asks for.
struct StartOptions {
    std::string game;  // a game to start at once (folder, zip or ISO); empty: the browser
    int run_mode = 1;  // the run mode for that game
    int scale = 0;     // the window's size factor; 0: the largest that fits
};

int startup(const StartOptions& options = {});
// Steps of startup, for tools that drive the same path: start-up up to the
// file browser (0 when the program is to end), and the game start that
// follows a choice (nonzero when the game's files were loaded).
int startup_prepare(int display_scale = 0);
// The rest of startup after startup_prepare: the file browser (or the game
// given, in run mode `mode`, the first time), then the chosen game until it
// ends, again as long as the user goes back to the browser; returns 0.
int startup_run(const std::string& game = "", const std::string& folder = "", int mode = 1);
int startup_start_game();
void exit_handler();
