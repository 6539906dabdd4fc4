// Whole frames: scenes built in VRAM, palette RAM and tile memory, drawn by
// render_frame and compared with golden pictures (KELVO_UPDATE_GOLDEN=1
// rewrites them), plus the frame-output rules that need no picture.
#include <gtest/gtest.h>

#include "support/screen_image.h"
#include "video_fixture.h"

namespace {

constexpr uint16_t BACKGROUND = 0x0226;  // dark blue-grey

class Frame : public VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        for (int p = 1; p < 8; ++p) make_ramp_palette(p, p);
        set_background(BACKGROUND);
        clear_render_buffer();  // the first frame's background
        make_sprite_tile(1, letter_f);
        make_sprite_tile(2, column_ramp);
        make_sprite_tile(3, row_ramp);
        make_sprite_tile(4, solid);
    }
    void expect_golden(const char* name) {
        render_frame(264);
        EXPECT_EQ(check_golden(video_screen, name), "");
    }
    static uint16_t background() { return colour_table[BACKGROUND]; }
};

TEST_F(Frame, GoldenOneSpriteAtFullSize) {
    // Letter F over a column ramp, two tiles, at X 40 on visible line 30.
    set_sprite(0, 40, y_for_line(30), 2, 15, 255, false, {1, 2}, {0x0100, 0x0200});
    expect_golden("full_size_sprite");
    EXPECT_EQ(screen_pixel(40 + 1, 8 + 30 + 1), colour_of(1, 7));
    EXPECT_EQ(screen_pixel(40, 8 + 30), background());
}

TEST_F(Frame, GoldenHorizontalShrink5WithAndWithoutFlip) {
    // Full-size reference, then h 5 unflipped, h 5 flipped, h 5 flipped both ways.
    const uint16_t a[] = {0x0100, 0x0100, 0x0101, 0x0103};
    const int h[] = {15, 5, 5, 5};
    for (int i = 0; i < 4; ++i)
        set_sprite(i, 40 + 24 * i, y_for_line(30), 2, h[i], 255, false, {1, 2},
                   {a[i], uint16_t(a[i] + 0x0100)});
    expect_golden("hshrink5_flip");
}

TEST_F(Frame, GoldenVerticalShrink127OverTwoTiles) {
    // Left: full size; right: the same two tiles at v 127 (17 lines).
    set_sprite(0, 40, y_for_line(30), 2, 15, 255, false, {1, 3}, {0x0100, 0x0300});
    set_sprite(1, 64, y_for_line(30), 2, 15, 127, false, {1, 3, 1, 3},
               {0x0100, 0x0300, 0x0100, 0x0300});
    expect_golden("vshrink127_two_tiles");
}

TEST_F(Frame, GoldenChainOfThreeWithMixedWidths) {
    // A leader at X 100 (16 wide), then 8 and 4 wide chained columns, four tiles high.
    set_sprite(0, 100, y_for_line(40), 4, 15, 255, false, {1, 2, 3, 4},
               {0x0100, 0x0200, 0x0300, 0x0400});
    set_sprite(1, 0, 0, 0, 7, 0, true, {1, 2, 3, 4}, {0x0500, 0x0500, 0x0500, 0x0500});
    set_sprite(2, 0, 0, 0, 3, 0, true, {1, 2, 3, 4}, {0x0600, 0x0600, 0x0600, 0x0600});
    expect_golden("chain_mixed_widths");
    EXPECT_EQ(screen_pixel(116, 8 + 40 + 16 * 3), colour_of(5, 5));
    EXPECT_EQ(screen_pixel(124, 8 + 40 + 16 * 3), colour_of(6, 5));
    EXPECT_EQ(screen_pixel(128, 8 + 40 + 16 * 3), background());
}

TEST_F(Frame, GoldenSpritesAtX500AndX319) {
    // X 500 shows the right 4 columns at the left edge; X 319 only its first column.
    set_sprite(0, 500, y_for_line(50), 2, 15, 255, false, {2, 4}, {0x0100, 0x0200});
    set_sprite(1, 319, y_for_line(50), 2, 15, 255, false, {4, 2}, {0x0300, 0x0100});
    expect_golden("x500_x319");
    EXPECT_EQ(screen_pixel(0, 8 + 50), colour_of(1, 12));
    EXPECT_EQ(screen_pixel(319, 8 + 50), colour_of(3, 5));
}

TEST_F(Frame, GoldenTallModeSize33) {
    // Size 33 at Y 496: a column of 14 tiles covering the whole visible height.
    std::vector<uint16_t> tiles, attrs;
    for (int j = 0; j < 32; ++j) {
        tiles.push_back(uint16_t(1 + j % 3));
        attrs.push_back(uint16_t((1 + j % 7) << 8));
    }
    set_sprite(0, 150, 496, 33, 15, 255, false, tiles, attrs);
    expect_golden("tall_mode_size33");
}

TEST_F(Frame, GoldenAutoAnimationFourAndEightFrames) {
    // Tiles 0x20-0x27 show their own number as a bar height; counter 5.
    for (int t = 0; t < 8; ++t)
        make_sprite_tile(0x20 + t, [t](int x, int y) { return 15 - y <= 2 * t ? 1 + x % 15 : 0; });
    lspc.anim_counter = 5;
    set_sprite(0, 60, y_for_line(60), 1, 15, 255, false, {0x20}, {0x0104});   // 4 frames: 0x21
    set_sprite(1, 100, y_for_line(60), 1, 15, 255, false, {0x20}, {0x0208});  // 8 frames: 0x25
    set_sprite(2, 140, y_for_line(60), 1, 15, 255, false, {0x20}, {0x0300});  // none: 0x20
    render_frame(264);
    EXPECT_EQ(check_golden(video_screen, "auto_animation"), "");
    EXPECT_EQ(screen_pixel(60, 8 + 60 + 12), background()) << "tile 0x21: 3 lines";
    EXPECT_EQ(screen_pixel(60, 8 + 60 + 13), colour_of(1, 1));
    EXPECT_EQ(screen_pixel(100, 8 + 60 + 5), colour_of(2, 1)) << "tile 0x25: 11 lines";
}

TEST_F(Frame, GoldenFixLayerOverSpritesWithTransparency) {
    // Solid sprites under a fix layer of rings whose holes show the sprites.
    for (int i = 0; i < 6; ++i)
        set_sprite(i, 40 + 16 * i, y_for_line(20), 3, 15, 255, false, {4, 4, 4},
                   {uint16_t((1 + i) << 8), uint16_t((1 + i) << 8), uint16_t((1 + i) << 8)});
    make_fix_tile(0x123, [](int x, int y) {
        const int dx = 2 * x - 7, dy = 2 * y - 7;
        const int d = dx * dx + dy * dy;
        return d >= 16 && d <= 49 ? 1 + (x + y) % 15 : 0;
    });
    make_fix_tile(0x124, [](int, int) { return 15; });
    make_ramp_palette(3, 0);
    for (int x = 4; x < 16; ++x)
        for (int y = 3; y < 10; ++y) set_fix(x, y, uint16_t(0x3000 | (x == y ? 0x124 : 0x123)));
    set_fix(0, 2, 0x3124);    // top-left displayed cell
    set_fix(39, 29, 0x3124);  // bottom-right displayed cell
    set_fix(20, 1, 0x3124);   // row 1 is not displayed
    set_fix(20, 12, 0x3125);  // tile 0x125 is empty: skipped
    expect_golden("fix_over_sprites");
    EXPECT_EQ(screen_pixel(0, 8), colour_of(3, 15));
    EXPECT_EQ(screen_pixel(319, 231), colour_of(3, 15));
    EXPECT_EQ(screen_pixel(160, 7), 0) << "screen lines 0-7 are never written";
}

TEST_F(Frame, GoldenVideoOffShowsBackgroundAndFixOnly) {
    set_sprite(0, 40, y_for_line(30), 2, 15, 255, false, {1, 2}, {0x0100, 0x0200});
    make_fix_tile(0x10, letter_f_fix);
    for (int x = 0; x < 40; x += 3) set_fix(x, 2 + x % 28, 0x1010);
    video_enabled = 0;
    expect_golden("video_off_fix_only");
    EXPECT_EQ(screen_pixel(41, 8 + 31), background());
}

TEST_F(Frame, LayerSwitches) {
    set_sprite(0, 40, y_for_line(30), 1, 15, 255, false, {4}, {0x0100});
    make_fix_tile(0x10, [](int, int) { return 2; });
    set_fix(10, 2, 0x1010);
    const uint16_t sprite = colour_of(1, 5), fix = colour_of(1, 2);
    struct Case {
        uint8_t enabled, no_sprites, no_fix;
        bool sprite_shown, fix_shown;
    } cases[] = {{1, 0, 0, true, true},
                 {0, 0, 0, false, true},
                 {1, 1, 0, false, true},
                 {1, 0, 1, true, false},
                 {0, 0, 1, false, false}};
    for (const auto& c : cases) {
        surface_fill(video_screen, 0);
        video_enabled = c.enabled;
        sprites_disabled = c.no_sprites;
        fix_disabled = c.no_fix;
        render_frame(264);
        EXPECT_EQ(screen_pixel(40, 8 + 30), c.sprite_shown ? sprite : background());
        EXPECT_EQ(screen_pixel(80, 8), c.fix_shown ? fix : background());
    }
}

// The band buffer is reused from band to band and from frame to frame; a
// frame drawn from a blit line in the middle of a band must show, below that
// line, nothing of what the frame before left in the band.
TEST_F(Frame, AFrameFromABlitLineInsideABandShowsNothingOfTheFrameBefore) {
    // Twenty chained columns of 14 solid tiles cover every shown line.
    for (uint32_t n = 0; n < 20; ++n)
        set_sprite(n, 0, y_for_line(0), 14, 15, 255, n != 0, std::vector<uint16_t>(14, 4),
                   std::vector<uint16_t>(14, 0x0100));
    render_frame(264);
    ASSERT_EQ(screen_pixel(100, 8 + 223), colour_of(1, 5));
    for (uint32_t n = 0; n < 20; ++n) vram[0x8200 + n] = 0;
    const uint16_t before = 0x1234;
    ASSERT_NE(before, background());
    for (int blit : {40, 16 + 16 * 13 + 3}) {
        SCOPED_TRACE(blit);
        surface_fill(video_screen, before);
        next_blit_line = blit;
        render_frame(264);
        int wrong = 0;
        for (int y = 0; y < 224 && wrong < 5; ++y)
            for (int x = 0; x < 320 && wrong < 5; ++x)
                if (screen_pixel(x, 8 + y) != (16 + y < blit ? before : background())) {
                    ADD_FAILURE() << "pixel " << x << "," << y;
                    ++wrong;
                }
    }
}

TEST_F(Frame, BackgroundChangeTakesEffectNextFrame) {
    render_frame(264);
    EXPECT_EQ(screen_pixel(5, 100), background());
    set_background(0x0F00);  // during the frame
    render_frame(264);
    EXPECT_EQ(screen_pixel(5, 100), background()) << "this frame was cleared before the change";
    render_frame(264);
    EXPECT_EQ(screen_pixel(5, 100), colour_table[0x0F00]);
}

TEST_F(Frame, SkippedFrameNeitherDrawsNorPresentsButAnimates) {
    set_sprite(0, 40, y_for_line(30), 1, 15, 255, false, {4}, {0x0100});
    skip_frame = 1;
    lspc.anim_speed = 0;
    render_frame(264);
    EXPECT_EQ(screen_pixel(40, 8 + 30), 0);
    EXPECT_EQ(lspc.anim_counter, 1u);
    skip_frame = 0;
}

TEST_F(Frame, RenderAnimationStep) {
    lspc.anim_speed = 4;
    std::vector<uint32_t> counters;
    for (int i = 0; i < 8; ++i) {
        skip_frame = 1;  // the step runs whether or not the frame is drawn
        render_frame(264);
        counters.push_back(lspc.anim_counter);
    }
    skip_frame = 0;
    EXPECT_EQ(counters, (std::vector<uint32_t>{0, 0, 0, 0, 1, 2, 3, 4}));
}

TEST_F(Frame, PerGameVramFixes) {
    struct Case {
        int ngh;
        uint16_t tile, attr, after;
    } cases[] = {
        {0x204, 0x1520, 0, 0},           {0x204, 0x14C0, 0, 0},
        {0x204, 0x1520, 1, 0x1520},      {0x54, 0x52A0, 0, 0},
        {0x54, 0x52A0, 0x100, 0x52A0},   {0x240, 0x7A00, 0x1400, 0x7AE9},
        {0x240, 0x7A00, 0x4B00, 0x7AE9}, {0x999, 0x1520, 0, 0x1520},
    };
    for (const auto& c : cases) {
        game_ngh = c.ngh;
        game_fix_select();
        vram[0x10] = c.tile;
        vram[0x11] = c.attr;
        vram[0x5FFE] = c.tile;
        vram[0x5FFF] = c.attr;
        render_frame(264);
        EXPECT_EQ(vram[0x10], c.after) << std::hex << c.ngh << " " << c.tile;
        // 0x240 stops at its first match; the others fix every pair.
        EXPECT_EQ(vram[0x5FFE], c.ngh == 0x240 ? c.tile : c.after) << std::hex << c.ngh;
    }
    game_ngh = 0;
    game_fix_select();
}

TEST_F(Frame, DrawingOrderForNgh85PutsTheFirstSpritesOnTop) {
    // Sprites 0 and 2 overlap sprites 4 and 5; 3 is chained to 2.
    set_sprite(0, 40, y_for_line(30), 1, 15, 255, false, {4}, {0x0100});
    set_sprite(2, 80, y_for_line(30), 1, 15, 255, false, {4}, {0x0100});
    set_sprite(3, 0, 0, 0, 15, 0, true, {4}, {0x0100});
    set_sprite(4, 40, y_for_line(30), 1, 15, 255, false, {4}, {0x0200});
    set_sprite(5, 80, y_for_line(30), 1, 15, 255, false, {4}, {0x0200});
    render_frame(264);
    EXPECT_EQ(screen_pixel(40, 8 + 30), colour_of(2, 5)) << "in order: 4 over 0";
    game_ngh = 0x85;
    game_fix_select();
    render_frame(264);
    EXPECT_EQ(screen_pixel(40, 8 + 30), colour_of(1, 5));
    EXPECT_EQ(screen_pixel(80, 8 + 30), colour_of(1, 5));
    EXPECT_EQ(screen_pixel(96, 8 + 30), colour_of(1, 5)) << "the chain is drawn with its leader";
    vram[0x8203] = 0;  // without the chain at sprite 3 the order is normal
    render_frame(264);
    EXPECT_EQ(screen_pixel(40, 8 + 30), colour_of(2, 5));
    game_ngh = 0;
    game_fix_select();
}

TEST_F(Frame, PaletteBankOneIsUsedForDrawing) {
    set_sprite(0, 40, y_for_line(30), 1, 15, 255, false, {4}, {0x0100});
    palette_select_bank(1);
    set_colour(16 + 5, 0x00F0);
    set_colour(4095, 0x000F);
    render_frame(264);  // cleared with bank 0's background before the switch
    render_frame(264);
    EXPECT_EQ(screen_pixel(40, 8 + 30), colour_table[0x00F0]);
    EXPECT_EQ(screen_pixel(10, 100), colour_table[0x000F]);
    palette_select_bank(0);
    EXPECT_EQ(host_palette[0][16 + 5], colour_table[palette_ram[0][16 + 5]]);
}

// The renderers keep each palette's colours in pairs as well; whoever changes
// host_palette, the next frame shows the new colours, at even and odd columns,
// on opaque and on partly transparent rows.
TEST_F(Frame, ColourChangesShowInTheNextFrame) {
    enum class Writer { PaletteWrite, DirectWrite, BankSwitch };
    for (const Writer writer : {Writer::PaletteWrite, Writer::DirectWrite, Writer::BankSwitch}) {
        SCOPED_TRACE(static_cast<int>(writer));
        palette_select_bank(0);
        set_colour(16 + 5, 0x0F00);
        set_colour(16 + 7, 0x0F00);
        // Solid colour 5 at an even and an odd column, letter F (colour 7 with
        // holes) beside them.
        set_sprite(0, 40, y_for_line(30), 1, 15, 255, false, {4}, {0x0100});
        set_sprite(1, 61, y_for_line(30), 1, 15, 255, false, {4}, {0x0100});
        set_sprite(2, 81, y_for_line(30), 1, 15, 255, false, {1}, {0x0100});
        render_frame(264);
        ASSERT_EQ(screen_pixel(45, 8 + 35), colour_table[0x0F00]);
        ASSERT_EQ(screen_pixel(66, 8 + 35), colour_table[0x0F00]);
        ASSERT_EQ(screen_pixel(82, 8 + 31), colour_table[0x0F00]);
        switch (writer) {
            case Writer::PaletteWrite:
                set_colour(16 + 5, 0x00F0);
                set_colour(16 + 7, 0x00F0);
                break;
            case Writer::DirectWrite:
                // As game loading and saved states do.
                host_palette[0][16 + 5] = host_palette[0][16 + 7] = colour_table[0x00F0];
                break;
            case Writer::BankSwitch:
                palette_select_bank(1);
                set_colour(16 + 5, 0x00F0);
                set_colour(16 + 7, 0x00F0);
                break;
        }
        render_frame(264);
        EXPECT_EQ(screen_pixel(45, 8 + 35), colour_table[0x00F0]);
        EXPECT_EQ(screen_pixel(66, 8 + 35), colour_table[0x00F0]);
        EXPECT_EQ(screen_pixel(82, 8 + 31), colour_table[0x00F0]);
        if (writer == Writer::BankSwitch) {
            palette_select_bank(0);
            render_frame(264);
            EXPECT_EQ(screen_pixel(45, 8 + 35), colour_table[0x0F00]) << "bank 0 again";
            EXPECT_EQ(screen_pixel(82, 8 + 31), colour_table[0x0F00]) << "bank 0 again";
        }
    }
    palette_select_bank(0);
}

}  // namespace
