// The picture frames are drawn into. The renderer only ever sees 16-bit RGB565
// pixels in memory: the display's own surface where there is a display, or a
// plain buffer where there is no display library.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// The 320x240 screen surface; pixels is null while no display is open.
extern PixelSurface video_screen;

// Opens the display (scale as platform_display_open takes it) and makes its
// surface video_screen; 0 when there is none.
int screen_open(int scale);
// 1 when video_screen can be drawn into (the frame output's start).
int screen_attach();
void screen_detach();
// Around drawing into video_screen; the surface is plain memory, so nothing
// needs locking: kept so the frame output marks where it draws.
inline void screen_begin() {}
inline void screen_end() {}
// Shows the frame drawn into video_screen.
void screen_present();
