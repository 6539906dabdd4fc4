/*
 * Checks the in-place conversion of console sprite and fix tiles to packed rows, two pixels a byte
 * with the left pixel in the low nibble, and the per-tile flags it leaves behind. Each test fills
 * a buffer of its own, converts a range and reads back bytes and flags. The flag tables are shared
 * globals, so tests first store values such as 7 or 9 where an untouched entry must be told from a
 * written one.
 */
#include "video/tiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "video_fixture.h"

namespace {

// One set bit in a raw tile and where it must land. In the last case byte 20 is row 5 of the first
// 64 bytes, so bit 1 is pixel 9; plane 0 there weighs 2, and an odd pixel takes the high nibble,
// giving 0x20 in byte 8 * 5 + 9 / 2 = 44.
struct SpriteBitCase {
    const char* what;
    int byte;        // console byte set
    int bit;         // bit set in it
    int row, pixel;  // pixel expected non-zero
    int colour;
    int internal_byte;
    uint8_t internal_value;
};

TEST(SpriteTiles, SingleBitLandsOnItsPixel) {
    const SpriteBitCase cases[] = {
        {"left half plane 1 bit 0", 0x41, 0, 0, 0, 1, 0, 0x01},
        {"right half plane 3 bit 7", 0x02, 7, 0, 15, 8, 7, 0x80},
        {"left half plane 2 bit 3", 0x43, 3, 0, 3, 4, 1, 0x40},
        {"right half row 5 plane 0 bit 1", 4 * 5 + 0, 1, 5, 9, 2, 8 * 5 + 4, 0x20},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> mem(128 * 2, 0);
        // The bit goes into tile 1, so a nonzero start offset is exercised too.
        mem[128 + c.byte] = static_cast<uint8_t>(1 << c.bit);
        sprite_tile_used[1] = 7;
        convert_sprite_tiles(mem.data(), 128, 128);
        EXPECT_EQ(sprite_tile_used[1], 1) << c.what;
        // All 128 bytes are compared, which also catches stray copies of the bit.
        for (int i = 0; i < 128; ++i)
            EXPECT_EQ(mem[128 + i], i == c.internal_byte ? c.internal_value : 0)
                << c.what << " internal byte " << i;
        const uint8_t b = mem[128 + 8 * c.row + c.pixel / 2];
        EXPECT_EQ((c.pixel & 1) ? b >> 4 : b & 15, c.colour) << c.what;
    }
}

TEST(SpriteTiles, ConvertsEncodedPictureAndFlagsEmptyTiles) {
    std::vector<uint8_t> mem(128 * 3, 0);
    auto pattern = [](int x, int y) { return (x * 3 + y) & 15; };
    encode_sprite_tile(mem.data() + 128, pattern);
    // Both flags start at the opposite of the expected result, so each must really be written.
    sprite_tile_used[0] = 1;
    sprite_tile_used[1] = 0;
    convert_sprite_tiles(mem.data(), 0, 256);
    EXPECT_EQ(sprite_tile_used[0], 0) << "all-zero tile";
    for (int i = 0; i < 128; ++i) EXPECT_EQ(mem[i], 0);
    EXPECT_EQ(sprite_tile_used[1], 1);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint8_t b = mem[128 + 8 * y + x / 2];
            ASSERT_EQ((x & 1) ? b >> 4 : b & 15, pattern(x, y)) << x << "," << y;
        }
}

TEST(SpriteTiles, LengthCountsWholeTilesOnly) {
    std::vector<uint8_t> mem(128 * 2, 0);
    mem[0x41] = 1;
    mem[128 + 0x41] = 1;
    sprite_tile_used[0] = 9;
    sprite_tile_used[1] = 9;
    // Sprite lengths round down: 100 / 128 is 0 tiles, 200 / 128 is 1.
    convert_sprite_tiles(mem.data(), 0, 100);
    EXPECT_EQ(sprite_tile_used[0], 9) << "100 bytes convert nothing";
    EXPECT_EQ(mem[0x41], 1);
    convert_sprite_tiles(mem.data(), 0, 200);
    EXPECT_EQ(sprite_tile_used[0], 1) << "200 bytes convert one tile";
    // Raw byte 0x41 bit 0 is pixel 0 with colour 1, hence 1 in byte 0 once converted.
    EXPECT_EQ(mem[0], 1);
    EXPECT_EQ(sprite_tile_used[1], 9);
    EXPECT_EQ(mem[128 + 0x41], 1) << "second tile untouched";
}

TEST(SpriteTiles, NeverConvertsPastTheLastTile) {
    // One spare tile of 0xEE follows the 32768 real ones and shows any overrun.
    std::vector<uint8_t> mem(128 * 32768 + 128, 0xEE);
    convert_sprite_tiles(mem.data(), 128 * 32767, 128 * 4);
    EXPECT_EQ(sprite_tile_used[32767], 1);
    EXPECT_EQ(mem[128 * 32768], 0xEE) << "byte past sprite memory";
}

TEST(FixTiles, ReordersColumnsAndClassifies) {
    std::vector<uint8_t> mem(64, 0);
    // Raw byte 0x10 holds the leftmost two pixels of row 0, so it moves to byte 0: colour 1, then
    // colour 2.
    mem[0x10] = 0x21;
    fix_tile_class[0] = 9;
    convert_fix_tiles(mem.data(), 0, 32);
    EXPECT_EQ(mem[0], 0x21);
    for (int i = 1; i < 32; ++i) EXPECT_EQ(mem[i], 0);
    // Class 2 is a tile with both zero and nonzero pixels; 1 has no zero pixel and 0 has nothing
    // else.
    EXPECT_EQ(fix_tile_class[0], 2);

    std::memset(mem.data(), 0x11, 32);
    convert_fix_tiles(mem.data(), 0, 32);
    EXPECT_EQ(fix_tile_class[0], 1) << "every pixel non-zero";
    std::memset(mem.data(), 0, 32);
    convert_fix_tiles(mem.data(), 0, 32);
    EXPECT_EQ(fix_tile_class[0], 0);
}

TEST(FixTiles, EncodedPictureReadsBackPixelByPixel) {
    std::vector<uint8_t> mem(32 * 4, 0);
    auto pattern = [](int x, int y) { return (x + 2 * y) & 15; };
    encode_fix_tile(mem.data() + 64, pattern);
    // The offset is counted in upload-window words: tile 2 starts at 128.
    convert_fix_tiles(mem.data(), 128, 32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint8_t b = mem[64 + 4 * y + x / 2];
            ASSERT_EQ((x & 1) ? b >> 4 : b & 15, pattern(x, y));
            // Each row's drawn pixels, as the conversion records them and as a
            // state load works them out again.
            ASSERT_EQ(fix_row_pixels[8 * 2 + y] >> x & 1, pattern(x, y) != 0 ? 1 : 0)
                << "pixel " << x << " of row " << y;
        }
    // The pattern is zero at a few pixels, such as (0,0) and (6,5), so the tile is mixed.
    EXPECT_EQ(fix_tile_class[2], 2);
    const auto converted = fix_row_pixels;
    // Overwritten so that the comparison below can only pass on values the rebuild stores.
    fix_row_pixels.fill(0xAA);
    // Full-size memories, as the rebuild is given no length.
    std::vector<uint8_t> sprites(128 * 32768, 0), fix(32 * 4096, 0);
    std::memcpy(fix.data(), mem.data(), mem.size());
    tile_flags_rebuild(sprites.data(), fix.data());
    for (int i = 0; i < 32; ++i) EXPECT_EQ(fix_row_pixels[i], converted[i]) << "byte " << i;
}

TEST(FixTiles, PartialTileLengthRoundsUp) {
    std::vector<uint8_t> mem(32 * 3, 0x11);
    fix_tile_class[0] = fix_tile_class[1] = fix_tile_class[2] = 0;
    // Unlike sprite lengths, 33 bytes count as two fix tiles.
    convert_fix_tiles(mem.data(), 0, 33);
    EXPECT_EQ(fix_tile_class[0], 1);
    EXPECT_EQ(fix_tile_class[1], 1);
    EXPECT_EQ(fix_tile_class[2], 0) << "third tile not converted";
    fix_tile_class[0] = 7;
    convert_fix_tiles(mem.data(), 0, 0);
    EXPECT_EQ(fix_tile_class[0], 7) << "length 0 converts nothing";
}

TEST(FixTiles, StopsAtTheEndOfFixMemory) {
    std::vector<uint8_t> mem(32 * 4096 + 32, 0x11);
    mem[32 * 4096] = 0xEE;
    // Starts at the last tile, 4095, and asks for ten.
    convert_fix_tiles(mem.data(), 64 * 4095, 32 * 10);
    EXPECT_EQ(fix_tile_class[4095], 1);
    EXPECT_EQ(mem[32 * 4096], 0xEE);
    convert_fix_tiles(mem.data(), 64 * 4096, 32);  // wholly outside: ignored
    EXPECT_EQ(mem[32 * 4096], 0xEE);
}

}  // namespace
