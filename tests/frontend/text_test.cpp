#include "frontend/text.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/machine_values.h"
#include "support/test_screen.h"

namespace {

struct Surface {
    SDL_Surface* s;
    Surface(int w = 320, int h = 240)
        : s(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0)) {
        SDL_FillRect(s, nullptr, 0);
    }
    ~Surface() { SDL_FreeSurface(s); }
    uint16_t at(int x, int y) const {
        return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x];
    }
    // Columns [x0, x1) of rows [y0, y1) that hold the colour.
    int count(int x0, int y0, int x1, int y1, uint16_t c = 0xFFFF) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += at(x, y) == c;
        return n;
    }
};

TEST(DrawText, DrawsTheGlyphBitsInTheColour) {
    Surface s;
    draw_text(s.s, 10, 20, "A", 0x1234);
    // Rows 3-9 of "A": a bar on row 6 (the crossbar) spans five pixels.
    EXPECT_EQ(s.count(10, 26, 16, 27, 0x1234), 5);
    EXPECT_EQ(s.at(10, 20), 0);  // row 0 is empty
    EXPECT_EQ(s.count(16, 20, 320, 240, 0x1234), 0);
}

TEST(DrawText, StopsBeforeColumn300OnUpperLines) {
    Surface s;
    draw_text(s.s, 50, 78, std::string(60, 'I'), 0xFFFF);
    // 41 characters: the 41st starts at x = 290; the 42nd would start at 296.
    EXPECT_GT(s.count(290, 78, 296, 90), 0);
    EXPECT_EQ(s.count(296, 78, 320, 90), 0);
}

TEST(DrawText, WrapsToTheNextLineBelowLine200) {
    Surface s(320, 256);  // taller than the screen, to see the wrapped line
    draw_text(s.s, 6, 226, std::string(53, 'I'), 0xFFFF);
    // 52 characters fit (the last at x = 312); the 53rd goes to x = 0, 12 lower.
    EXPECT_GT(s.count(312, 226, 318, 238), 0);
    EXPECT_GT(s.count(0, 238, 6, 250), 0);
    EXPECT_EQ(s.count(6, 238, 320, 250), 0);
}

TEST(DrawText, MultibyteCodesOutsideTheFontDrawBlank) {
    Surface s;
    draw_text(s.s, 0, 0, "\xC3\xA9!", 0xFFFF);
    // The two bytes are one code (0xE9), drawn blank; "!" follows at x = 6.
    EXPECT_EQ(s.count(0, 0, 6, 12), 0);
    EXPECT_GT(s.count(6, 0, 12, 12), 0);
}

TEST(DrawText, CutSequencesAndOffSurfaceTextAreSafe) {
    Surface s(20, 10);
    draw_text(s.s, -3, -5, "AB\xE0", 0xFFFF);
    draw_text(s.s, 15, 5, "WWW", 0xFFFF);
    draw_text(s.s, 0, 0, std::string(5000, 'x'), 0xFFFF);
    SUCCEED();
}

class MessageScreen : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(open_test_screen()) << SDL_GetError(); }
    static void push_key() {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = SDLK_RETURN;
        SDL_PushEvent(&e);
    }
};

TEST_F(MessageScreen, ShowsTheTextAndReturnsOnAKey) {
    push_key();
    message_screen("Fatal Error: Could not load KELVO.BIN\n");
    Surface probe;  // the screen holds white text at (10, 100) on black
    int white = 0;
    auto* px = static_cast<uint16_t*>(screen->pixels);
    for (int y = 100; y < 112; ++y)
        for (int x = 10; x < 240; ++x) white += px[y * screen->pitch / 2 + x] == 0xFFFF;
    EXPECT_GT(white, 100);
    EXPECT_EQ(px[0], 0);
}

TEST_F(MessageScreen, OtherPadsButtonsAreTranslatedToTheHandheldsPad) {
    // Button 5 of a second pad is the handheld's Start (8), which confirms.
    SDL_Event e{};
    e.type = SDL_JOYBUTTONDOWN;
    e.jbutton.type = SDL_JOYBUTTONDOWN;
    e.jbutton.which = 1;
    e.jbutton.button = 5;
    SDL_PushEvent(&e);
    message_screen("x");
    SUCCEED();
}

}  // namespace
