#include "frontend/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/buttons.h"
#include "platform/platform.h"
#include "support/test_screen.h"
#include "video/screen.h"

namespace {

struct Surface {
    std::vector<uint16_t> pixels;
    PixelSurface s;
    Surface(int w = 320, int h = 240) : pixels(static_cast<size_t>(w) * h, 0) {
        s = {pixels.data(), w, h, w};
    }
    uint16_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * s.width + x]; }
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

// UTF-8 names: a Latin-1 letter is its plain letter with the accent added; any
// other character outside the font is one replacement box, one cell wide.
TEST(DrawText, LatinLettersAndOneMarkForEachOtherCharacter) {
    Surface plain, accented;
    draw_text(plain.s, 0, 0, "e", 0xFFFF);
    draw_text(accented.s, 0, 0, "\xC3\xA9", 0xFFFF);  // U+00E9
    EXPECT_EQ(plain.count(0, 5, 6, 12), accented.count(0, 5, 6, 12)) << "the same e";
    EXPECT_EQ(plain.count(0, 0, 6, 5), 0);
    EXPECT_GT(accented.count(0, 0, 6, 5), 0) << "with its accent";

    struct Case {
        const char* text;
        int cells;  // cells drawn before the "!" that ends each text
    } cases[] = {
        {"\xC3\x9Cn\xC3\xAF!", 3},             // "Un" with diaeresis, "i" with diaeresis
        {"\xE4\xB8\xAD\xE6\x96\x87!", 2},     // two CJK characters: two marks
        {"\xF0\x9F\x98\x80!", 1},             // a four-byte character: one mark
        {"\xC3\x86\xC3\x9F\xC3\xB8!", 3},     // letters drawn whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Surface s;
        draw_text(s.s, 0, 0, c.text, 0xFFFF);
        for (int cell = 0; cell < c.cells; ++cell)
            EXPECT_GT(s.count(6 * cell, 0, 6 * cell + 6, 12), 0) << "cell " << cell;
        // The "!" right after, and nothing beyond it.
        EXPECT_EQ(s.count(6 * c.cells, 0, 6 * c.cells + 6, 12), 6);
        EXPECT_EQ(s.count(6 * c.cells + 6, 0, 320, 12), 0);
    }
    // The mark is the same box for every character outside the font.
    Surface a, b;
    draw_text(a.s, 0, 0, "\xE4\xB8\xAD", 0xFFFF);
    draw_text(b.s, 0, 0, "\xD0\x96", 0xFFFF);  // Cyrillic
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(a.at(x, y), b.at(x, y));
}

TEST(TextFit, ShortensWithAnEllipsisByCharacters) {
    const std::string e = "\xE2\x80\xA6";
    struct Case {
        const char* text;
        size_t max;
        bool keep_end;
        std::string want;
    } cases[] = {
        {"abcdef", 6, false, "abcdef"},
        {"abcdefg", 6, false, "abcde" + e},
        {"abcdefg", 6, true, e + "cdefg"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, false, "\xC3\xA9" + e},  // never inside a character
        {"roms/a/b/", 4, true, e + "/b/"},
        {"x", 0, false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_fit(c.text, c.max, c.keep_end), c.want) << c.text;
        EXPECT_LE(text_length(text_fit(c.text, c.max, c.keep_end)), c.max) << c.text;
    }
}

TEST(DrawText, CutSequencesAndOffSurfaceTextAreSafe) {
    Surface s(20, 10);
    draw_text(s.s, -3, -5, "AB\xE0", 0xFFFF);
    draw_text(s.s, 15, 5, "WWW", 0xFFFF);
    draw_text(s.s, 0, 0, std::string(5000, 'x'), 0xFFFF);
    SUCCEED();
}

// The buttons the message screen reads, one word per read (the last repeats).
std::vector<uint32_t> button_words;
size_t button_reads = 0;

class MessageScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(open_test_screen());
        ASSERT_GE(platform_buttons_open(), 0);
        button_reads = 0;
        platform_set_button_source([] {
            const size_t i = std::min(button_reads++, button_words.size() - 1);
            return button_words[i];
        });
        platform_set_sleep([](uint32_t) {});
    }
    void TearDown() override {
        platform_set_button_source(nullptr);
        platform_set_sleep(nullptr);
    }
};

TEST_F(MessageScreen, ShowsTheTextAndReturnsOnAKey) {
    button_words = {0, 0, BUTTON_START};
    message_screen("Fatal Error: Could not load KELVO.BIN\n");
    // The screen holds white text at (10, 100) on black.
    int white = 0;
    const uint16_t* px = video_screen.pixels;
    for (int y = 100; y < 112; ++y)
        for (int x = 10; x < 240; ++x) white += px[y * video_screen.pitch + x] == 0xFFFF;
    EXPECT_GT(white, 100);
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(button_reads, 3u);
}

// The key that led to the message (held when it appears) does not confirm it:
// only a press after it was let go.
TEST_F(MessageScreen, AKeyHeldFromBeforeMustBeLetGoFirst) {
    button_words = {BUTTON_START, BUTTON_START, BUTTON_START, 0, 0, BUTTON_B};
    message_screen("x");
    EXPECT_EQ(button_reads, 6u);
}

}  // namespace
