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
void exit_handler();
