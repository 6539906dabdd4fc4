/*
 * Opens the screen on demand; an SDL_VIDEODRIVER already set wins.
 */
#include "support/test_screen.h"

#include <cstdlib>

#include "video/screen.h"

bool open_test_screen() {
    if (video_screen.pixels) return true;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    return screen_open(1) != 0;
}
