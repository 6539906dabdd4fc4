// Minimal stand-in until the text drawer lands.
#include "frontend/text.h"

void draw_text(SDL_Surface*, int, int, std::string_view, uint16_t) {}
void message_screen(std::string_view) {}
