#include "common/machine_values.h"

int32_t machine_running = 0;
int32_t run_mode = 0;
int32_t render_mode = 2;
int32_t sound_ok = 0;
SDL_Surface* screen = nullptr;
