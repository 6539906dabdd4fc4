// The picture frames are drawn into, and the display's side of it. The renderer
// only ever sees 16-bit RGB565 pixels in memory; the display unit (SDL's screen,
// or a plain buffer where there is no display library) attaches them and shows
// them.
#pragma once
#include <cstddef>
#include <cstdint>

struct PixelSurface {
    uint16_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    ptrdiff_t pitch = 0;  // pixels from one line to the next
};

// The 320x240 screen surface; pixels is null while no display is attached.
extern PixelSurface video_screen;

// Attaches video_screen to the display; 0 when there is none.
int screen_attach();
void screen_detach();
// Around drawing into video_screen (a display may need its surface locked).
void screen_begin();
void screen_end();
// Shows the frame drawn into video_screen.
void screen_present();
