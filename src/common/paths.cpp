/*
 * Storage for the shared paths, empty until set, and the skin index.
 */
#include "common/paths.h"

std::string home_dir;
std::string save_dir;
std::string roms_dir;
std::string config_path;
char game_path[GAME_PATH_SIZE] = {};
int skin_index = 0;
