// The pictures shown while a game loads: the skin's loading picture, or, once a
// game's title file has been read, the title picture built from its tiles.
#include "video/loading.h"

#include <SDL/SDL.h>

#include <cstdio>
#include <string>

#include "common/machine_values.h"
#include "common/memory.h"
#include "common/paths.h"
#include "platform/platform.h"
#include "video/palette.h"
#include "video/skin_picture.h"
#include "video/sprites.h"
#include "video/video.h"

SDL_Surface* loading_picture = nullptr;
std::string loading_picture_path;
SDL_Surface* title_picture = nullptr;

namespace {

constexpr int TITLE_WIDTH = 144;
constexpr int TITLE_HEIGHT = 80;

void load_skin_picture() {
    const std::string path = home_dir + "skin" + std::to_string(skin_index) + "/loading.png";
    if (path == loading_picture_path) return;
    if (loading_picture) SDL_FreeSurface(loading_picture);
    // A missing or damaged picture leaves none; the path is still recorded so
    // that the file is not tried again for the same skin.
    loading_picture = skin_picture_load(path);
    // The picture is copied as it is, not blended over the screen, even when it
    // carries an alpha channel.
    if (loading_picture) SDL_SetAlpha(loading_picture, 0, SDL_ALPHA_OPAQUE);
    loading_picture_path = path;
}

}  // namespace

void show_loading_screen() {
    load_skin_picture();
    if (!screen) return;
    if (title_picture) {
        SDL_Rect to{160, 144, 0, 0};
        SDL_BlitSurface(title_picture, nullptr, screen, &to);
        platform_display_present();
        return;
    }
    if (!loading_picture) return;
    const int w = loading_picture->w;
    const int h = loading_picture->h;
    SDL_Rect to{0, 0, 0, 0};
    if (w < 320) to.x = static_cast<Sint16>((320 - w) / 2);
    if (h < 240) to.y = static_cast<Sint16>((240 - h) / 2);
    // SDL clips the copy to the screen.
    SDL_BlitSurface(loading_picture, nullptr, screen, &to);
    platform_display_present();
}

void build_title_picture() {
    if (!render_buffer.pixels || !mem.spr_ram) return;
    const StripRenderer full_width = strip_renderers[4 * 16];
    pair_colours_new_pass();  // the loader has just written the palettes
    for (uint32_t r = 0; r < 5; ++r)
        for (uint32_t c = 0; c < 9; ++c) {
            const uint32_t t = 9 * r + c;
            full_width(t, t, buffer_line[16 * r] + 16 * c, 16, shrink_row_steps[255][r]);
        }
    if (title_picture) SDL_FreeSurface(title_picture);
    title_picture = SDL_CreateRGBSurface(SDL_SWSURFACE, TITLE_WIDTH, TITLE_HEIGHT, 16, 0xF800,
                                         0x07E0, 0x001F, 0);
    if (title_picture) {
        SDL_Surface* drawn = SDL_CreateRGBSurfaceFrom(
            render_buffer.pixels, TITLE_WIDTH, TITLE_HEIGHT, 16,
            static_cast<int>(2 * render_buffer.pitch), 0xF800, 0x07E0, 0x001F, 0);
        if (drawn) {
            SDL_BlitSurface(drawn, nullptr, title_picture, nullptr);
            SDL_FreeSurface(drawn);
        }
    }
    clear_render_buffer();
    if (screen)
        SDL_FillRect(screen, nullptr, static_cast<uint16_t>(host_palette[palette_bank][4095]));
    show_loading_screen();
}

void loading_shutdown() {
    if (loading_picture) SDL_FreeSurface(loading_picture);
    loading_picture = nullptr;
    loading_picture_path.clear();
    if (title_picture) SDL_FreeSurface(title_picture);
    title_picture = nullptr;
}
