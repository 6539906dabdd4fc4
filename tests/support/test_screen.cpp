#include "support/test_screen.h"

#include <SDL/SDL.h>

#include <cstdlib>

#include "common/machine_values.h"

bool open_test_screen() {
    if (screen) return true;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    screen = SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE);
    return screen != nullptr;
}
