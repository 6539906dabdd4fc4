// The screen on SDL: frames are drawn straight into the SDL screen when it
// holds RGB565 pixels and is large enough, else into a buffer of our own that
// SDL converts at each presentation.
#include <SDL/SDL.h>

#include <array>

#include "common/machine_values.h"
#include "platform/platform.h"
#include "video/screen.h"

PixelSurface video_screen;

namespace {

constexpr int WIDTH = 320;
constexpr int HEIGHT = 240;
// The frame output draws screen lines 0-231 only.
constexpr int DRAWN_LINES = 232;

// Word-aligned, as drawable_directly requires of a screen.
alignas(16) std::array<uint16_t, WIDTH * HEIGHT> own_pixels{};
SDL_Surface* own_surface = nullptr;
bool direct = false;

bool drawable_directly(const SDL_Surface* s) {
    const SDL_PixelFormat* f = s->format;
    return f->BitsPerPixel == 16 && f->Rmask == 0xF800 && f->Gmask == 0x07E0 &&
           f->Bmask == 0x001F && s->w >= WIDTH && s->h >= DRAWN_LINES && s->pitch % 4 == 0 &&
           reinterpret_cast<uintptr_t>(s->pixels) % 4 == 0;
}

}  // namespace

int screen_attach() {
    screen_detach();
    if (!screen) return 0;
    direct = drawable_directly(screen);
    if (direct) {
        video_screen = {static_cast<uint16_t*>(screen->pixels), WIDTH, HEIGHT, screen->pitch / 2};
        return 1;
    }
    own_surface = SDL_CreateRGBSurfaceFrom(own_pixels.data(), WIDTH, HEIGHT, 16, 2 * WIDTH, 0xF800,
                                           0x07E0, 0x001F, 0);
    if (!own_surface) return 0;
    video_screen = {own_pixels.data(), WIDTH, HEIGHT, WIDTH};
    return 1;
}

void screen_detach() {
    if (own_surface) SDL_FreeSurface(own_surface);
    own_surface = nullptr;
    direct = false;
    video_screen = {};
}

void screen_begin() {
    if (direct && SDL_MUSTLOCK(screen)) SDL_LockSurface(screen);
}

void screen_end() {
    if (direct && SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
}

void screen_present() {
    if (!screen) return;
    if (!direct && own_surface) {
        SDL_Rect from{0, 0, WIDTH, DRAWN_LINES};
        SDL_BlitSurface(own_surface, &from, screen, nullptr);
    }
    platform_display_present();
}
