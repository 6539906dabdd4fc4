#include <gtest/gtest.h>

#include <vector>

#include "video_fixture.h"

namespace {

// Source rows drawn for the lines of tile k with vertical shrink v.
std::vector<int> rows_drawn(int v, int k) {
    std::vector<int> rows;
    int row = 0;
    for (int i = 0; i < shrink_tile_lines[v][k]; ++i) {
        row += shrink_row_steps[v][k][i];
        rows.push_back(row);
    }
    return rows;
}

TEST(ShrinkTables, FullSizeAndHalfSize) {
    build_shrink_tables();
    for (int k = 0; k < 32; ++k) {
        EXPECT_EQ(shrink_tile_lines[255][k], 16);
        EXPECT_EQ(rows_drawn(255, k),
                  (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    }
    EXPECT_EQ(rows_drawn(127, 0), (std::vector<int>{0, 1, 3, 5, 7, 9, 11, 13, 15}));
    for (int k = 1; k < 32; ++k)
        EXPECT_EQ(rows_drawn(127, k), (std::vector<int>{1, 3, 5, 7, 9, 11, 13, 15})) << k;
    // About v + 1 lines come from every 256 source rows; the first row always starts a line.
    for (int v : {0, 1, 31, 200}) {
        int total = 0;
        for (int k = 0; k < 32; ++k) total += shrink_tile_lines[v][k];
        EXPECT_EQ(total, 2 * (v + 1) + 1) << v;
        EXPECT_EQ(rows_drawn(v, 0).front(), 0) << v;
    }
    EXPECT_EQ(rows_drawn(0, 15), (std::vector<int>{15})) << "v 0: rows 0, 255 and 511";
    EXPECT_EQ(rows_drawn(0, 31), (std::vector<int>{15}));
}

class Sprites : public VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        for (int p = 1; p < 8; ++p) make_ramp_palette(p, p);
        set_background(0);
        clear_render_buffer();
    }
    static void draw() {
        clear_render_buffer();
        draw_sprites(0, 384, 264);
    }
    // Colour index found at a buffer pixel in palette p (0 = untouched background).
    static int colour_at(uint32_t p, int bx, int by) {
        const uint16_t px = buffer_pixel(bx, by);
        for (int c = 1; c < 16; ++c)
            if (colour_of(p, c) == px) return c;
        return px == 0 ? 0 : -1;
    }
    // Buffer lines 0-255 that hold any drawn pixel.
    static std::vector<int> drawn_lines() {
        std::vector<int> lines;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 352; ++x)
                if (buffer_pixel(x, y) != 0) {
                    lines.push_back(y);
                    break;
                }
        return lines;
    }
    static std::vector<int> range(int from, int to) {
        std::vector<int> r;
        for (int i = from; i <= to; ++i) r.push_back(i);
        return r;
    }
};

TEST_F(Sprites, HorizontalShrinkSelectsColumns) {
    make_sprite_tile(1, column_ramp);  // colour = source column; column 0 transparent
    struct Case {
        int h;
        bool flip;
        std::vector<int> columns;
    } cases[] = {
        {5, false, {2, 4, 6, 8, 12, 14}},
        {5, true, {14, 12, 8, 6, 4, 2}},
        {0, false, {8}},
        {7, false, {0, 2, 4, 6, 8, 10, 12, 14}},
        {9, true, {14, 12, 10, 9, 8, 6, 4, 3, 2, 0}},
        {15, false, range(0, 15)},
    };
    for (const auto& c : cases) {
        set_sprite(0, 100, y_for_line(0), 1, c.h, 255, false, {1}, {uint16_t(0x0100 | c.flip)});
        draw();
        for (size_t i = 0; i < c.columns.size(); ++i)
            EXPECT_EQ(colour_at(1, 116 + i, 16), c.columns[i])
                << "h " << c.h << " flip " << c.flip << " column " << i;
        EXPECT_EQ(buffer_pixel(116 + c.columns.size(), 16), 0) << "h " << c.h;
    }
}

TEST_F(Sprites, VerticalFlipDrawsFromTheBottomUp) {
    make_sprite_tile(1, row_ramp);
    set_sprite(0, 0, y_for_line(10), 1, 15, 255, false, {1}, {0x0102});
    draw();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(colour_at(1, 16, 26 + i), row_ramp(0, 15 - i)) << i;
}

TEST_F(Sprites, XPositionsAndWrap) {
    make_sprite_tile(1, column_ramp);
    make_sprite_tile(2, solid);
    set_sprite(0, 500, y_for_line(0), 1, 15, 255, false, {1}, {0x0100});
    set_sprite(1, 319, y_for_line(20), 1, 15, 255, false, {2}, {0x0200});
    set_sprite(2, 320, y_for_line(40), 1, 15, 255, false, {2}, {0x0300});
    draw();
    // X 500 is screen X -12: screen columns 0-3 show source columns 12-15.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(colour_at(1, 16 + x, 16), 12 + x);
    EXPECT_EQ(buffer_pixel(20, 16), 0);
    EXPECT_EQ(colour_at(2, 16 + 319, 36), 5) << "X 319 shows its first column";
    EXPECT_EQ(drawn_lines().back(), 51) << "X 320 is not drawn";
}

TEST_F(Sprites, YPositionAndThe512LineWrap) {
    make_sprite_tile(1, row_ramp);
    make_sprite_tile(2, row_ramp);
    set_sprite(0, 0, 496, 1, 15, 255, false, {1}, {0x0100});
    draw();
    EXPECT_EQ(drawn_lines(), range(16, 31));
    // Y 10 starts at line 502; tile 1 wraps to buffer lines 6-21.
    set_sprite(0, 0, 10, 2, 15, 255, false, {1, 2}, {0x0100, 0x0200});
    draw();
    EXPECT_EQ(drawn_lines(), range(6, 21));
    EXPECT_EQ(colour_at(2, 16, 16), row_ramp(0, 10));
}

TEST_F(Sprites, VerticalShrink127OverTwoTiles) {
    for (int t = 1; t <= 4; ++t) make_sprite_tile(t, row_ramp);
    set_sprite(0, 0, 496, 2, 15, 127, false, {1, 2, 3, 4}, {0x0100, 0x0200, 0x0300, 0x0400});
    draw();
    EXPECT_EQ(drawn_lines(), range(16, 48)) << "33 lines: tiles 0-3";
    const int tile0[] = {0, 1, 3, 5, 7, 9, 11, 13, 15};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(colour_at(1, 16, 16 + i), row_ramp(0, tile0[i]));
    for (int t = 1; t < 4; ++t)
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(colour_at(1 + t, 16, 25 + 8 * (t - 1) + i), row_ramp(0, 2 * i + 1));
}

TEST_F(Sprites, ShrunkSpriteCarriesTiles16To31AboveIt) {
    // Size 32 at v 127 from visible line 150 (buffer line 166): tiles 0-15 take 129
    // lines downward, tiles 16-31 wrap round to end on the sprite's top line.
    make_sprite_tile(1, solid);
    std::vector<uint16_t> tiles(32, 1), attrs;
    for (int j = 0; j < 32; ++j) attrs.push_back(j < 16 ? 0x0100 : 0x0200);
    set_sprite(0, 0, y_for_line(150), 32, 15, 127, false, tiles, attrs);
    draw();
    EXPECT_EQ(buffer_pixel(16, 38), 0);
    for (int y = 39; y <= 166; ++y) ASSERT_EQ(colour_at(2, 16, y), 5) << y;
    // Downward, the last tile drawn is the one starting on line 239.
    for (int y = 167; y <= 246; ++y) ASSERT_EQ(colour_at(1, 16, y), 5) << y;
    EXPECT_EQ(buffer_pixel(16, 247), 0);
}

TEST_F(Sprites, TallModeFillsTheColumn) {
    std::vector<uint16_t> tiles, attrs;
    for (int j = 0; j < 32; ++j) {
        make_sprite_tile(1 + j, solid);
        tiles.push_back(uint16_t(1 + j));
        attrs.push_back(uint16_t((1 + j % 7) << 8));
    }
    set_sprite(0, 0, 496, 33, 15, 255, false, tiles, attrs);
    draw();
    // Tile 14 would start at line 240; tile 31 lands in the top margin (lines 0-15).
    EXPECT_EQ(drawn_lines(), range(0, 239));
    for (int j = 0; j < 14; ++j) EXPECT_EQ(colour_at(1 + j % 7, 16, 16 + 16 * j), 5) << j;
}

TEST_F(Sprites, ChainAddsThePreviousWidth) {
    make_sprite_tile(1, solid);
    set_sprite(0, 100, y_for_line(0), 1, 15, 255, false, {1}, {0x0100});
    set_sprite(1, 7, 77, 9, 7, 3, true, {1}, {0x0200});  // own position, size, v ignored
    set_sprite(2, 0, 0, 0, 7, 0, true, {1}, {0x0300});
    draw();
    EXPECT_EQ(colour_at(1, 116 + 15, 16), 5);
    for (int x = 116; x < 124; ++x) EXPECT_EQ(colour_at(2, 16 + x, 16), 5) << x;
    for (int x = 124; x < 132; ++x) EXPECT_EQ(colour_at(3, 16 + x, 16), 5) << x;
    EXPECT_EQ(buffer_pixel(16 + 132, 16), 0);
    EXPECT_EQ(drawn_lines(), range(16, 31)) << "chained sprites keep the leader's height";
}

TEST_F(Sprites, AutoAnimationReplacesLowTileBits) {
    for (int t = 0x1230; t < 0x1238; ++t) make_sprite_tile(t, [t](int, int) { return t & 15; });
    lspc.anim_counter = 0x13;  // low 3 bits 3
    set_sprite(0, 0, y_for_line(0), 1, 15, 255, false, {0x1235}, {0x0108});
    set_sprite(1, 20, y_for_line(0), 1, 15, 255, false, {0x1235}, {0x0104});
    set_sprite(2, 40, y_for_line(0), 1, 15, 255, false, {0x9235}, {0x010C});  // bit 15 ignored
    draw();
    EXPECT_EQ(colour_at(1, 16, 16), 3) << "8 frames: 0x1230 + 3";
    EXPECT_EQ(colour_at(1, 36, 16), 7) << "4 frames: 0x1234 + 3";
    EXPECT_EQ(colour_at(1, 56, 16), 3) << "bit 3 wins over bit 2";
}

TEST_F(Sprites, SkipRules) {
    make_sprite_tile(1, solid);
    make_sprite_tile(2, solid);
    set_sprite(0, 0, y_for_line(0), 1, 15, 0, false, {1}, {0x0100});     // v 0
    set_sprite(1, 40, y_for_line(0), 0, 15, 255, false, {1}, {0x0100});  // size 0
    set_sprite(2, 80, y_for_line(0), 1, 15, 255, false, {2}, {0x0100});
    sprite_tile_used[2] = 0;  // empty tiles are not read
    draw();
    EXPECT_TRUE(drawn_lines().empty());
    sprite_tile_used[2] = 1;
    draw();
    EXPECT_EQ(drawn_lines(), range(16, 31));
}

TEST_F(Sprites, DrawsOnlyFromTheBlitLineToTheLastLine) {
    make_sprite_tile(1, solid);
    set_sprite(0, 0, y_for_line(0), 2, 15, 255, false, {1, 1}, {0x0100, 0x0100});
    clear_render_buffer();
    draw_sprites(0, 384, 20);
    EXPECT_EQ(drawn_lines(), range(16, 31)) << "tile 1 starts below line 20";
    next_blit_line = 33;
    clear_render_buffer();
    draw_sprites(0, 384, 264);
    EXPECT_EQ(drawn_lines(), range(32, 47)) << "tile 0 ends above the blit line";
    next_blit_line = 16;
}

TEST_F(Sprites, LaterSpritesCoverEarlierOnes) {
    make_sprite_tile(1, solid);
    set_sprite(0, 0, y_for_line(0), 1, 15, 255, false, {1}, {0x0100});
    set_sprite(1, 8, y_for_line(0), 1, 15, 255, false, {1}, {0x0200});
    draw();
    EXPECT_EQ(colour_at(1, 16 + 7, 16), 5);
    EXPECT_EQ(colour_at(2, 16 + 8, 16), 5);
}

// Frames are drawn in bands, each tile clipped to the bands it reaches; the
// picture must be the one whole tiles give in the sprite buffer, for tiles
// that cross bands at any line, flipped, shrunk, in tall mode, chained and
// wrapping through the 512-line space.
TEST_F(Sprites, BandsShowWhatWholeTilesDrawInTheBuffer) {
    SceneRandom rng{99};
    for (uint32_t t = 1; t <= 6; ++t)
        make_sprite_tile(t, [t](int x, int y) {
            return (x * 7 + y * 3 + t) % 11 < 2 ? 0 : (x + t * y) % 15 + 1;
        });
    fix_disabled = 1;
    for (int scene = 0; scene < 60; ++scene) {
        SCOPED_TRACE(scene);
        for (uint32_t n = 0; n < 384; ++n) {
            const uint32_t kind = rng.below(10);
            const bool chain = n > 0 && kind < 3;
            const int size = kind == 9 ? 33 : static_cast<int>(rng.below(34));
            const int v = rng.below(3) == 0 ? static_cast<int>(rng.below(256)) : 255;
            std::vector<uint16_t> tiles(32), attrs(32);
            for (int k = 0; k < 32; ++k) {
                tiles[k] = static_cast<uint16_t>(1 + rng.below(6));
                // Palette 1-7, any flip, now and then automatic animation.
                attrs[k] = static_cast<uint16_t>((1 + rng.below(7)) << 8 | rng.below(4) |
                                                 (rng.below(8) == 0 ? 4 : 0));
            }
            set_sprite(n, static_cast<int>(rng.below(512)), static_cast<int>(rng.below(512)), size,
                       static_cast<int>(rng.below(16)), v, chain, tiles, attrs);
        }
        clear_render_buffer();
        draw_sprites(0, 384, 264);
        render_frame(264);
        int wrong = 0;
        for (int y = 0; y < 224 && wrong < 5; ++y)
            for (int x = 0; x < 320 && wrong < 5; ++x)
                if (screen_pixel(x, 8 + y) != buffer_pixel(16 + x, 16 + y)) {
                    ADD_FAILURE() << "pixel " << x << "," << y;
                    ++wrong;
                }
        if (wrong) break;
    }
    fix_disabled = 0;
}

// A crowded band is drawn from the top sprite down, after the fix layer, each
// pixel once; the picture must be the one drawing back to front gives, for
// every width, flip and shrink, under a fix layer with holes, partly
// transparent rows and empty cells, from a blit line anywhere.
TEST_F(Sprites, FrontToBackDrawsWhatBackToFrontDraws) {
    SceneRandom rng{7};
    for (uint32_t t = 1; t <= 6; ++t)
        make_sprite_tile(t, [k = static_cast<int>(t)](int x, int y) {
            if (k == 6) return 9;  // opaque
            return (x * 7 + y * 3 + k) % 11 < 2 * k - 1 ? 0 : (x + k * y) % 15 + 1;
        });
    for (uint32_t t = 1; t <= 4; ++t)
        make_fix_tile(t, [k = static_cast<int>(t)](int x, int y) {
            if (k == 4) return 3;  // opaque
            return (x + 2 * y + k) % (k + 2) == 0 ? 0 : (x * y + 1) % 15 + 1;
        });
    make_ramp_palette(9, 1);
    // A background other than black: transparent fix pixels must leave it.
    set_background(0x1234);
    clear_render_buffer();
    std::vector<uint16_t> back_to_front(320 * 224);
    for (int scene = 0; scene < 40; ++scene) {
        SCOPED_TRACE(scene);
        const uint32_t sprites = scene < 4 ? 384 : 40 + rng.below(345);
        for (uint32_t n = 0; n < 384; ++n) {
            if (n >= sprites) {
                set_sprite(n, 0, 0, 0, 15, 255, false, {}, {});
                continue;
            }
            const uint32_t kind = rng.below(10);
            const bool chain = n > 0 && kind < 3;
            const int size = kind == 9 ? 33 : 1 + static_cast<int>(rng.below(4));
            const int v = rng.below(3) == 0 ? static_cast<int>(rng.below(256)) : 255;
            std::vector<uint16_t> tiles(32), attrs(32);
            for (int k = 0; k < 32; ++k) {
                tiles[k] = static_cast<uint16_t>(1 + rng.below(6));
                attrs[k] = static_cast<uint16_t>((1 + rng.below(7)) << 8 | rng.below(4));
            }
            const int h = rng.below(2) ? 15 : static_cast<int>(rng.below(16));
            set_sprite(n, static_cast<int>(rng.below(336)),
                       y_for_line(static_cast<int>(rng.below(240)) - 16), size, h, v, chain, tiles,
                       attrs);
        }
        for (int column = 0; column < 40; ++column)
            for (int row = 0; row < 32; ++row)
                set_fix(column, row,
                        rng.below(3) == 0
                            ? 0
                            : static_cast<uint16_t>(rng.below(16) << 12 | (1 + rng.below(4))));
        fix_disabled = scene % 5 == 4;
        const int blit = scene % 3 == 0 ? 16 + static_cast<int>(rng.below(224)) : 16;
        for (const BandOrder order : {BandOrder::BackToFront, BandOrder::FrontToBack}) {
            band_order = order;
            surface_fill(video_screen, 0);
            next_blit_line = blit;
            render_frame(264);
            for (int y = 0; y < 224; ++y)
                for (int x = 0; x < 320; ++x) {
                    uint16_t& expected = back_to_front[320 * y + x];
                    if (order == BandOrder::BackToFront)
                        expected = screen_pixel(x, 8 + y);
                    else if (screen_pixel(x, 8 + y) != expected)
                        FAIL() << "pixel " << x << "," << y << " is " << screen_pixel(x, 8 + y)
                               << ", not " << expected;
                }
        }
    }
    fix_disabled = 0;
}

// The band lists hold the tiles of one sprite list: sorting more sprites
// than that between two frames stops at the lists' end (under the address
// sanitizer a record past it would be caught) and draws what one list draws.
TEST_F(Sprites, SortingMoreThanOneSpriteListStaysInTheBandLists) {
    make_sprite_tile(1, solid);
    // 384 tall sprites of 32 tiles at odd lines: every tile reaches two bands.
    for (uint32_t n = 0; n < 384; ++n)
        set_sprite(n, static_cast<int>(n % 320), y_for_line(3), 33, 15, 255, false,
                   std::vector<uint16_t>(32, 1),
                   std::vector<uint16_t>(32, static_cast<uint16_t>((1 + n % 7) << 8)));
    std::vector<uint16_t> once(SPRITE_BAND_LINES * 352), twice(SPRITE_BAND_LINES * 352);
    for (int32_t band = 0; band < 224 / SPRITE_BAND_LINES; ++band) {
        sprite_bands_begin();
        sort_sprites_into_bands(0, 384, 16, 239);
        draw_sprite_band(band, once.data());
        sprite_bands_begin();
        for (int k = 0; k < 3; ++k) sort_sprites_into_bands(0, 384, 16, 239);
        draw_sprite_band(band, twice.data());
        ASSERT_EQ(once, twice) << "band " << band;
    }
}

}  // namespace
