// The loading picture and the game's title picture.
#pragma once

#include <string>

#include "video/skin_picture.h"

// The skin's "loading.png", and the path it was last tried from (empty: none yet).
extern Picture loading_picture;
extern std::string loading_picture_path;
// The 144x80 title picture built from the game's title tiles; none until built.
extern Picture title_picture;

void show_loading_screen();
void build_title_picture();
// Releases the skin's loading picture and the title picture.
void loading_shutdown();
