// Without a display library there are no pictures to load or show: a build
// for measuring and checking the emulation, not for playing.
#include "video/loading.h"

SDL_Surface* loading_picture = nullptr;
std::string loading_picture_path;
SDL_Surface* title_picture = nullptr;

void show_loading_screen() {}
void build_title_picture() {}
void loading_shutdown() {
    loading_picture_path.clear();
}
