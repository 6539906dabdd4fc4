// The screen on the platform's display: frames are drawn straight into the
// display's own surface, which the platform shows.
#include "platform/platform.h"
#include "video/screen.h"

PixelSurface video_screen;

int screen_open(int scale) {
    PixelSurface* shown = platform_display_open(scale);
    if (!shown || !shown->pixels) return 0;
    // The frame output copies whole words: lines must start on 4-byte bounds.
    if (reinterpret_cast<uintptr_t>(shown->pixels) % 4 || shown->pitch % 2) return 0;
    video_screen = *shown;
    return 1;
}

// The display stays open for the program's life, across games: attaching only
// checks that it is there.
int screen_attach() {
    return video_screen.pixels != nullptr;
}

void screen_detach() {}

void screen_present() {
    platform_display_present();
}
