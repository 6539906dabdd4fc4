// Program start-up and exit.
#pragma once
#include <string>

extern std::string home_dir;     // working directory with "/" appended
extern std::string save_dir;     // home_dir + "save/"
extern std::string roms_dir;     // home_dir + "roms/"
extern std::string config_path;  // save_dir + "kelvogp2x.cfg"
extern char game_path[4096];
extern int skin_index;

int startup();
// Steps of startup, for tools that drive the same path: start-up up to the
// file browser (0 when the program is to end), and the game start that
// follows a choice (nonzero when the game's files were loaded).
int startup_prepare();
int startup_start_game();
void exit_handler();
