// Frame output: the off-screen buffer, the fix layer and the screen flip.
#pragma once
#include <cstdint>

#include "video/screen.h"

extern uint8_t video_enabled;
extern uint8_t sprites_disabled;
extern uint8_t fix_disabled;

// The 352x256 sprite buffer that draw_sprites draws into (the title picture of
// the loading screen is drawn there too): buffer column 16 + x and line 16 + y
// hold screen column x of visible line y (shown on screen line 8 + y); the
// rest is margin. Frames themselves are drawn in bands (sprites.h).
extern PixelSurface render_buffer;
extern uint16_t* buffer_line[256];
// Screen lines 8-231, into which the fix layer draws.
extern uint16_t* fix_line[224];
extern int32_t next_blit_line;
extern uint32_t render_anim_timer;

int video_init();
void video_reset();
// Power-on state of the frame output (the surfaces stay).
void video_power_on();
void video_shutdown();
void render_frame(int line);
void draw_fix_layer();
// Fills all of render_buffer with the background colour (entry 4095).
void clear_render_buffer();
