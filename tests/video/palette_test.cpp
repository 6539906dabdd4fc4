/*
 * Checks how console colour words become RGB565 and how set_colour keeps both the raw word in
 * palette_ram and the converted one in host_palette, within the selected bank.
 */
#include <gtest/gtest.h>

#include "video_fixture.h"

namespace {

TEST(ColourTable, ConvertsConsoleWords) {
    build_colour_table();
    // Red, green and blue are a nibble each plus a low bit from bits 14, 13 and 12: 0x0F00 gives
    // red 30, so 0xF000, and 0x4000 gives red 1, so 0x0800.
    struct Case {
        uint16_t word, rgb565;
    } cases[] = {{0x7FFF, 0xFFFF}, {0x0F00, 0xF000}, {0x4000, 0x0800}, {0x00F0, 0x07A0},
                 {0x0000, 0x0000}, {0x2000, 0x0040}, {0x1000, 0x0001}, {0x000F, 0x001E}};
    for (const auto& c : cases) {
        EXPECT_EQ(colour_table[c.word], c.rgb565) << std::hex << c.word;
        EXPECT_EQ(console_colour_to_rgb565(c.word | 0x8000), c.rgb565) << "dark bit ignored";
    }
}

using Palette = VideoTest;

TEST_F(Palette, RefreshSkipsTransparentEntries) {
    set_colour(17, 0x7FFF);
    EXPECT_EQ(host_palette[0][17] & 0xFFFF, 0xFFFFu);
    // Entry 16 is colour 0 of palette 1: its word is stored, but the host colour stays 0.
    set_colour(16, 0x7FFF);
    EXPECT_EQ(palette_ram[0][16], 0x7FFF);
    EXPECT_EQ(host_palette[0][16], 0u);
    set_colour(18, 0x8F00);
    set_colour(19, 0x0F00);
    EXPECT_EQ(host_palette[0][18], host_palette[0][19]);
}

TEST_F(Palette, BanksAreSeparate) {
    set_colour(33, 0x0F00);
    palette_select_bank(1);
    EXPECT_EQ(palette_bank, 1);
    set_colour(33, 0x00F0);
    EXPECT_EQ(host_palette[1][33], 0x07A0u);
    EXPECT_EQ(host_palette[0][33], 0xF000u) << "bank 0 unchanged";
    EXPECT_EQ(palette_ram[0][33], 0x0F00);
    palette_select_bank(0);
    EXPECT_EQ(palette_bank, 0);
}

}  // namespace
