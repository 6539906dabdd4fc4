// The pictures shown while a game loads: the skin's loading picture, or, once a
// game's title file has been read, the title picture built from its tiles.
#include "video/loading.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/machine_values.h"
#include "common/memory.h"
#include "common/paths.h"
#include "platform/platform.h"
#include "video/palette.h"
#include "video/screen.h"
#include "video/skin_picture.h"
#include "video/sprites.h"
#include "video/video.h"

Picture loading_picture;
std::string loading_picture_path;
Picture title_picture;

namespace {

constexpr int TITLE_WIDTH = 144;
constexpr int TITLE_HEIGHT = 80;

void load_skin_picture() {
    const std::string path = home_dir + "skin" + std::to_string(skin_index) + "/loading.png";
    if (path == loading_picture_path) return;
    // A missing or damaged picture leaves none; the path is still recorded so
    // that the file is not tried again for the same skin.
    loading_picture = skin_picture_load(path);
    loading_picture_path = path;
}

}  // namespace

void show_loading_screen() {
    load_skin_picture();
    if (!video_screen.pixels) return;
    if (title_picture.width) {
        picture_draw(title_picture, video_screen, 160, 144, false);
        platform_display_present();
        return;
    }
    if (!loading_picture.width) return;
    const int w = loading_picture.width;
    const int h = loading_picture.height;
    // Centred when smaller than the screen, clipped to it; copied as it is,
    // not blended over the screen, even when it carries an alpha channel.
    picture_draw(loading_picture, video_screen, w < 320 ? (320 - w) / 2 : 0,
                 h < 240 ? (240 - h) / 2 : 0, false);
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
    title_picture = Picture{};
    title_picture.width = TITLE_WIDTH;
    title_picture.height = TITLE_HEIGHT;
    title_picture.pixels.resize(TITLE_WIDTH * TITLE_HEIGHT);
    for (int y = 0; y < TITLE_HEIGHT; ++y)
        std::copy_n(render_buffer.pixels + y * render_buffer.pitch, TITLE_WIDTH,
                    title_picture.pixels.data() + y * TITLE_WIDTH);
    clear_render_buffer();
    surface_fill(video_screen, static_cast<uint16_t>(host_palette[palette_bank][4095]));
    show_loading_screen();
}

void loading_shutdown() {
    loading_picture = Picture{};
    loading_picture_path.clear();
    title_picture = Picture{};
}
