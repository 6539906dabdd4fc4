// Without a display library there are no pictures to load or show: a build
// for measuring and checking the emulation, not for playing.
#include "video/loading.h"

Picture loading_picture;
std::string loading_picture_path;
Picture title_picture;

void show_loading_screen() {}
void build_title_picture() {}
void loading_shutdown() {
    loading_picture_path.clear();
}
