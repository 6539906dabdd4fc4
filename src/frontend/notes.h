// The program's own messages over the shown picture: a message for about two
// seconds ("Saved to slot 1"), and notes that stay while their state lasts
// (paused, fast forward). They are drawn at the window's scale when the
// platform presents a frame, never into the game's picture.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/platform.h"

// Frames a message stays: about two seconds.
constexpr int MESSAGE_FRAMES = 120;

// Shows the text (cut to 63 bytes) as the message from now on.
void message_show(std::string_view text);
// The message shown now ("" when none), and the note that stays ("" when none).
std::string_view message_text();
std::string_view note_text();

// After each frame of a game: counts the message down and follows pause, fast
// forward and the volume level (0-90; a change shows it). True when what the
// overlay shows changed.
bool notes_frame(bool paused, bool fast_forward, int volume);
// Forgets the message, the notes and the volume seen (a new game).
void notes_clear();

// The overlay: the message at the bottom left, the note at the top left.
void notes_draw(PixelSurface& shown, int scale);
// Text as the overlay draws it: yellow with a black shadow, at (x, y) of the
// 320x240 picture, each pixel of the font scale x scale.
void draw_note_text(PixelSurface& shown, int scale, int x, int y, std::string_view text);
// The overlay's places, in the 320x240 picture's pixels.
constexpr int MESSAGE_X = 4, MESSAGE_Y = 216, NOTE_X = 4, NOTE_Y = 12;
constexpr uint16_t NOTE_COLOUR = 0xFFE0;
