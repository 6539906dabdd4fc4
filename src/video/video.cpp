// Minimal stand-in until frame output lands.
#include "video/video.h"

#include <SDL/SDL.h>

#include "machine/machine.h"

uint8_t video_enabled = 1;
uint8_t sprites_disabled = 0;
uint8_t fix_disabled = 0;

int video_init() { return 1; }
void video_reset() {}
void video_shutdown() {}
void render_frame(int) {
    if (screen) SDL_Flip(screen);
}
void draw_fix_layer() {}
