// The program's folders and the chosen game, set at start-up and by the browser.
#pragma once
#include <string>

extern std::string home_dir;     // working directory with "/" appended
extern std::string save_dir;     // home_dir + "save/"
extern std::string roms_dir;     // home_dir + "roms/"; the browser's folder once a game is chosen
extern std::string config_path;  // save_dir + "kelvogp2x.cfg"
constexpr size_t GAME_PATH_SIZE = 4096;
extern char game_path[GAME_PATH_SIZE];
extern int skin_index;
