/*
 * Keeps two texts for the screen: a message that expires after a count of frames, and a note that
 * lasts as long as its state. notes_frame advances both and returns true when it changed either,
 * while notes_draw paints whatever is current.
 */
#include "frontend/notes.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "frontend/text.h"

namespace {

std::string message;
int message_frames = 0;
std::string note;
// Negative until notes_frame has seen a volume, so the first one raises no message.
int volume_seen = -1;

}  // namespace

void message_show(std::string_view text) {
    message.assign(text.substr(0, 63));
    message_frames = MESSAGE_FRAMES;
}

std::string_view message_text() {
    return message_frames > 0 ? std::string_view(message) : std::string_view();
}

std::string_view note_text() {
    return note;
}

bool notes_frame(bool paused, bool fast_forward, int volume) {
    bool changed = false;
    if (volume_seen >= 0 && volume != volume_seen) {
        char text[32];
        // Adding 45, half the divisor, rounds to the nearest percent: 50 gives 5045 / 90 = 56.
        std::snprintf(text, sizeof text, "Volume %d%%",
                      (std::clamp(volume, 0, 90) * 100 + 45) / 90);
        message_show(text);
        changed = true;
    }
    volume_seen = volume;
    // A message set just above already spends one frame here; reaching zero counts as a change
    // because the text disappears.
    if (message_frames > 0 && --message_frames == 0) changed = true;
    const char* now = paused ? "Paused" : fast_forward ? "Fast forward" : "";
    if (note != now) {
        note = now;
        changed = true;
    }
    return changed;
}

void notes_clear() {
    message.clear();
    message_frames = 0;
    note.clear();
    volume_seen = -1;
}

void draw_note_text(PixelSurface& shown, int scale, int x, int y, std::string_view text) {
    // A shadow one font pixel down and right, so that it reads on any picture.
    draw_text_scaled(shown, (x + 1) * scale, (y + 1) * scale, text, 0x0000, scale);
    draw_text_scaled(shown, x * scale, y * scale, text, NOTE_COLOUR, scale);
}

void notes_draw(PixelSurface& shown, int scale) {
    if (message_frames > 0) draw_note_text(shown, scale, MESSAGE_X, MESSAGE_Y, message);
    if (!note.empty()) draw_note_text(shown, scale, NOTE_X, NOTE_Y, note);
}
