// The loading picture and the game's title picture.
#pragma once

void show_loading_screen();
void build_title_picture();
// Releases the skin's loading picture if one is held.
void loading_shutdown();
