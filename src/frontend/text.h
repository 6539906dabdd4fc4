// The built-in 6x12 font, the text drawer and the message screen.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/platform.h"

void draw_text(PixelSurface& surface, int x, int y, std::string_view text, uint16_t colour);
void message_screen(std::string_view text);
// Cleared by tools that have nobody to confirm a message (the headless
// runner): message_screen then shows the text and returns at once.
extern bool message_screen_waits;
