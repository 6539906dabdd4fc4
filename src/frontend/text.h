// The built-in 6x12 font, the text drawer and the message screen.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

void draw_text(PixelSurface& surface, int x, int y, std::string_view text, uint16_t colour);
// Each pixel of the font as a scale x scale block, clipped to the surface
// (no wrapping): text for a window larger than the picture.
void draw_text_scaled(PixelSurface& surface, int x, int y, std::string_view text,
                      uint16_t colour, int scale);
// Characters in the text as the drawers count them (UTF-8; a sequence cut
// short by the end of the text ends it).
size_t text_length(std::string_view text);
// The text when it has at most max_characters, else shortened to that many
// with an ellipsis in place of the rest: its end (keep_end false) or its start.
std::string text_fit(std::string_view text, size_t max_characters, bool keep_end = false);
void message_screen(std::string_view text);
// Cleared by tools that have nobody to confirm a message (the headless
// runner): message_screen then shows the text and returns at once.
extern bool message_screen_waits;
