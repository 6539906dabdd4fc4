// The fast row paths of the strip renderers and of the fix layer (empty rows,
// rows opaque over the drawn columns, mixed rows) checked against a plain
// pixel-by-pixel drawing of the same rows, on tiles made to hit every path.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "video_fixture.h"

namespace {

// Shared by the tests below and not reset between them, so the numbers a test gets depend on which
// ones ran before it in the process.
uint32_t seed = 1;
uint32_t random_below(uint32_t n) {
    // Unsigned arithmetic wraps at 32 bits; the low 8 bits are dropped before the remainder. n
    // must not be 0.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
}

// A row of 16 colours whose opacity over the columns a strip draws is chosen:
// 0 all transparent, 1 all opaque, 2 opaque only where `columns` are flagged
// (so the undrawn columns are transparent), 3 random with holes.
std::array<int, 16> random_row(int kind, const std::array<uint8_t, 16>& columns) {
    std::array<int, 16> row{};
    for (int s = 0; s < 16; ++s) {
        // From 1 to 15, because 0 means transparent. It is drawn for every kind, even where the
        // switch leaves it unused.
        const int colour = 1 + static_cast<int>(random_below(15));
        switch (kind) {
            case 0:
                break;
            case 1:
                row[s] = colour;
                break;
            case 2:
                row[s] = columns[s] ? colour : 0;
                break;
            default:
                row[s] = random_below(3) == 0 ? 0 : colour;
                break;
        }
    }
    return row;
}

class StripPaths : public VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        // Fills all 256 palettes of 16 colours. The product wraps at 32 bits and the shift leaves
        // 15, so bit 15 of each word is clear.
        for (uint32_t i = 0; i < 4096; ++i)
            set_colour(i, static_cast<uint16_t>((i * 2654435761u) >> 17));
    }
};

TEST_F(StripPaths, EveryRendererMatchesPixelByPixelDrawing) {
    std::vector<uint16_t> expected(352 * 256);
    for (int trial = 0; trial < 1200; ++trial) {
        // Widths 1-16, then width 16 again through the renderers that draw it
        // without pair colours (entries 0-3).
        const int variant = trial % 17;
        const int width = variant == 16 ? 16 : variant + 1;
        const int flip = (trial / 17) % 4;
        // Four renderers per width, indexed by flip: bit 0 mirrors left to right, bit 1 draws
        // upward. Trial 20 has variant 3, so width 4 and flip 1, and uses entry 17; trial 33 has
        // variant 16 and uses entry 1.
        const int renderer = (variant == 16 ? 0 : 4 * width) + flip;
        const auto& columns = hshrink_pattern[width - 1];
        const uint32_t tile = 1 + random_below(32000);
        std::array<std::array<int, 16>, 16> pixels{};
        for (auto& row : pixels) row = random_row(static_cast<int>(random_below(4)), columns);
        make_sprite_tile(tile, [&](int x, int y) { return pixels[y][x]; });
        // Full size, a vertical shrink from the tables, or an arbitrary walk
        // through the rows (which may also take 16 lines).
        std::array<uint8_t, 16> steps{};
        uint32_t lines = 0;
        // 3 shares no factor with the 68 pairs of variant and flip, so every pair meets each
        // source of steps within 204 trials.
        if (trial % 3 != 0) {
            const uint32_t v = trial % 3 == 1 ? 255 : random_below(256), k = random_below(32);
            lines = shrink_tile_lines[v][k];
            std::copy_n(shrink_row_steps[v][k], 16, steps.begin());
        } else {
            int row = 0;
            while (lines < 16) {
                const int step = static_cast<int>(random_below(3));
                // A step of 0 repeats a row and 2 skips one. Stopping before row 16 keeps the walk
                // inside the tile, which gives 7 to 16 lines.
                if (row + step > 15) break;
                steps[lines++] = static_cast<uint8_t>(step);
                row += step;
            }
        }
        const uint32_t palette = random_below(256);
        // At most 336, so that 16 columns still end inside the 352-pixel line.
        const int x = static_cast<int>(random_below(337));
        const int y = static_cast<int>(random_below(240 - 15));
        // An upward strip starts on its last line, so both directions cover the same lines: y 10
        // with 16 lines starts at 25 and ends at 10.
        const int start = (flip & 2) ? y + static_cast<int>(lines) - 1 : y;

        // Noise over the whole buffer shows up writes outside the strip as well as transparent
        // pixels that fail to keep what was there.
        for (int by = 0; by < 256; ++by)
            for (int bx = 0; bx < 352; ++bx)
                buffer_line[by][bx] = expected[352 * by + bx] =
                    static_cast<uint16_t>(random_below(65536));
        // The source columns this width keeps, in order. The loop below relies on there being
        // exactly `width` of them; mirroring reverses this list.
        std::vector<int> sel;
        for (int s = 0; s < 16; ++s)
            if (columns[s]) sel.push_back(s);
        int row = 0;
        for (uint32_t i = 0; i < lines; ++i) {
            // Steps add up, the first one counted from row 0: steps 0, 1, 2 read rows 0, 1 and 3.
            row += steps[i];
            const int line = (flip & 2) ? start - static_cast<int>(i) : start + static_cast<int>(i);
            for (int c = 0; c < width; ++c) {
                const int s = (flip & 1) ? sel[width - 1 - c] : sel[c];
                const int colour = pixels[row][s];
                if (colour != 0) expected[352 * line + x + c] = colour_of(palette, colour);
            }
        }
        strip_renderers[renderer](tile, palette, buffer_line[start] + x, lines, steps.data());
        for (int by = 0; by < 256; ++by)
            for (int bx = 0; bx < 352; ++bx)
                ASSERT_EQ(buffer_line[by][bx], expected[352 * by + bx])
                    << "width " << width << " flip " << flip << " trial " << trial << " at " << bx
                    << "," << by;
    }
}

TEST_F(StripPaths, ColourChangesReachTheNextStrip) {
    make_sprite_tile(9, solid);
    // An even and an odd start column. The second strip covers the first after the colour has
    // changed, so a renderer still using the old colour would leave 0x0F00 behind.
    for (int x : {32, 33}) {
        // Colour 5 of palette 3, the colour the solid tile is drawn in.
        set_colour(16 * 3 + 5, 0x0F00);
        strip_renderers[4 * 16](9, 3, buffer_line[20] + x, 16, shrink_row_steps[255][0]);
        ASSERT_EQ(buffer_line[20][x + 4], colour_table[0x0F00]);
        set_colour(16 * 3 + 5, 0x000F);
        strip_renderers[4 * 16 + 1](9, 3, buffer_line[20] + x, 16, shrink_row_steps[255][0]);
        EXPECT_EQ(buffer_line[20][x + 4], colour_table[0x000F]) << x;
        EXPECT_EQ(buffer_line[35][x + 15], colour_table[0x000F]) << x;
    }
}

TEST_F(StripPaths, FixLayerMatchesPixelByPixelDrawing) {
    // All 16 columns are flagged here, so kind 2 rows come out opaque too. Only the first 8
    // colours of a row are used.
    const std::array<uint8_t, 16> all = hshrink_pattern[15];
    for (uint32_t t = 1; t < 64; ++t) {
        // Every fourth tile opaque throughout (the opaque class).
        std::array<std::array<int, 16>, 8> pixels{};
        for (auto& row : pixels)
            row = random_row(t % 4 == 0 ? 1 : static_cast<int>(random_below(4)), all);
        make_fix_tile(t, [&](int x, int y) { return pixels[y][x]; });
    }
    // Makes sure the opaque class is really reached; otherwise the comparison could pass without
    // testing it.
    ASSERT_EQ(fix_tile_class[4], 1);
    std::vector<uint16_t> expected(320 * 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint16_t p = static_cast<uint16_t>(random_below(65536));
            auto* line = reinterpret_cast<uint8_t*>(video_screen.pixels + y * video_screen.pitch);
            std::memcpy(line + 2 * x, &p, 2);
            expected[320 * y + x] = p;
        }
    for (int column = 0; column < 40; ++column)
        for (int row = 0; row < 32; ++row) {
            const uint16_t entry = static_cast<uint16_t>(random_below(16) << 12 | random_below(64));
            set_fix(column, row, entry);
            if (row < 2 || row > 29) continue;
            const uint32_t tile = entry & 0xFFF;
            for (int ty = 0; ty < 8; ++ty)
                for (int tx = 0; tx < 8; ++tx) {
                    // A tile takes 32 bytes, 4 per row, with the left pixel of each pair in the
                    // low nibble: tile 2, row 3, column 5 is the high nibble of byte 78. Reading
                    // the memory back also covers tile 0, which the loop above does not make.
                    const uint8_t byte = mem.fix_ram[32 * tile + 4 * ty + tx / 2];
                    const int colour = (byte >> (4 * (tx & 1))) & 15;
                    // Tiles of class 0 are expected to draw nothing.
                    if (colour != 0 && fix_tile_class[tile] != 0)
                        expected[320 * (8 + 8 * (row - 2) + ty) + 8 * column + tx] =
                            colour_of(entry >> 12, colour);
                }
        }
    draw_fix_layer();
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(screen_pixel(x, y), expected[320 * y + x]) << "at " << x << "," << y;
}

}  // namespace
