// Minimal stand-in until the loading pictures land.
#include "video/loading.h"

void show_loading_screen() {}
void build_title_picture() {}
void loading_shutdown() {}
