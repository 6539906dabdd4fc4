// The demo disc that `make demo` puts in roms/ runs and answers the stick.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "bios_pad.h"
#include "support/process.h"
#include "support/screen_image.h"
#include "support/temp_dir.h"

namespace {

uint32_t rgb_at(const Image565& s, int x, int y) {
    return s.rgb(x, y);
}

TEST(DemoDisc, BlockFollowsTheStick) {
    const std::filesystem::path disc = std::string(KELVO_BINARY_DIR) + "/demo/roms/demo";
    if (!std::filesystem::exists(disc / "DEMO.PRG")) GTEST_SKIP() << "the demo disc was not built";
    TempDir home;
    write_file(home.path / "kelvo.bin", pad_bios_image({}));
    write_text(home.path / "buttons.txt", "0 none\n30 right\n60 down\n90 none\n");
    std::string shot = (home.path / "shot.png").string();
    auto r = run_process({std::string(KELVO_BINARY_DIR) + "/tools/headless/kelvo2x-headless",
                          "--home", home.path.string(), "--game", disc.string() + "/", "--frames",
                          "120", "--buttons", (home.path / "buttons.txt").string(),
                          "--screenshot", "120:" + shot, "--no-pacing"},
                         {});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("NeoGeo Game Title: KELVO/2X DEMO\n"), std::string::npos) << r.output;
    Image565 pic;
    ASSERT_TRUE(read_png565(shot, pic)) << shot;
    // Thirty frames right and thirty down, two pixels a frame, from (152, 96):
    // the red block's corner is at (212, 156) of the visible picture, which
    // starts on screen line 8.
    auto red = [](uint32_t c) { return (c >> 16) > 0xE0 && ((c >> 8) & 0xFF) < 0x20 && (c & 0xFF) < 0x20; };
    EXPECT_TRUE(red(rgb_at(pic, 214, 8 + 158)));
    EXPECT_TRUE(red(rgb_at(pic, 227, 8 + 171)));
    EXPECT_FALSE(red(rgb_at(pic, 152 + 2, 8 + 96 + 2)));
    EXPECT_FALSE(red(rgb_at(pic, 229, 8 + 158)));
    // The bar in fix row 4, shown on screen lines 24-31.
    EXPECT_EQ(rgb_at(pic, 100, 28), 0xFFFFFFu);
}

}  // namespace
