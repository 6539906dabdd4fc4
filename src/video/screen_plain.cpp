// The screen without a display library: a buffer in memory that tools read.
#include <array>

#include "video/screen.h"

PixelSurface video_screen;

namespace {
// Word-aligned: the frame output copies whole words into it.
alignas(16) std::array<uint16_t, 320 * 240> pixels{};
}  // namespace

int screen_open(int) {
    return screen_attach();
}

int screen_attach() {
    video_screen = {pixels.data(), 320, 240, 320};
    return 1;
}

void screen_detach() {
    video_screen = {};
}
void screen_present() {}
