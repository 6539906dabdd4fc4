// Frame output: the off-screen buffer, the fix layer and the screen flip.
#pragma once
#include <cstdint>

#include "state/machine.h"
#include "video/screen.h"

// The display switches and the frame output's place live in the machine
// record; the buffer lines are its wiring.
inline constexpr uint8_t& video_enabled = machine.state.video.video_enabled;
inline constexpr uint8_t& sprites_disabled = machine.state.video.sprites_disabled;
inline constexpr uint8_t& fix_disabled = machine.state.video.fix_disabled;
inline constexpr int32_t& next_blit_line = machine.state.video.next_blit_line;
inline constexpr uint32_t& render_anim_timer = machine.state.video.render_anim_timer;

// The 352x256 sprite buffer that draw_sprites draws into (the title picture of
// the loading screen is drawn there too): buffer column 16 + x and line 16 + y
// hold screen column x of visible line y (shown on screen line 8 + y); the
// rest is margin. Frames themselves are drawn in bands (sprites.h).
extern PixelSurface render_buffer;
inline constexpr auto& buffer_line = machine.wiring.buffer_line;
// Screen lines 8-231, into which the fix layer draws.
inline constexpr auto& fix_line = machine.wiring.fix_line;

int video_init();
void video_reset();
// Power-on state of the frame output (the surfaces stay).
void video_power_on();
void video_shutdown();
void render_frame(int line);
void draw_fix_layer();
// Fills all of render_buffer with the background colour (entry 4095).
void clear_render_buffer();
