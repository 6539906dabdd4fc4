// Frame output: the off-screen buffer, the fix layer and the screen flip.
#pragma once
#include <cstdint>

extern uint8_t video_enabled;
extern uint8_t sprites_disabled;
extern uint8_t fix_disabled;

int video_init();
void video_reset();
void video_shutdown();
void render_frame(int line);
void draw_fix_layer();
