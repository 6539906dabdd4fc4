// The loading picture and the game's title picture.
#pragma once

struct SDL_Surface;

// The skin's "loading.png", and the skin number it was last tried for (-1: none yet).
extern SDL_Surface* loading_picture;
extern int loading_picture_skin;
// The 144x80 title picture built from the game's title tiles; none until built.
extern SDL_Surface* title_picture;

void show_loading_screen();
void build_title_picture();
// Releases the skin's loading picture if one is held.
void loading_shutdown();
