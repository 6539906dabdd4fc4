// The demo disc that `make demo` puts in roms/ runs on the built-in BIOS and
// answers the stick, shows its title and score, and keeps its high score.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "support/process.h"
#include "support/screen_image.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace {

uint32_t rgb_at(const Image565& s, int x, int y) {
    return s.rgb(x, y);
}

TEST(DemoDisc, BlockFollowsTheStick) {
    const std::filesystem::path disc = std::string(KELVO_BINARY_DIR) + "/demo/roms/demo";
    if (!std::filesystem::exists(disc / "DEMO.PRG")) GTEST_SKIP() << "the demo disc was not built";
    TempDir home;
    write_text(home.path / "buttons.txt", "0 none\n30 right\n60 down\n90 none\n");
    std::string shot = (home.path / "shot.png").string();
    auto r = run_process(
        {std::string(KELVO_BINARY_DIR) + "/tools/headless/kelvo2x-headless", "--home",
         home.path.string(), "--game", disc.string() + "/", "--frames", "120", "--buttons",
         (home.path / "buttons.txt").string(), "--screenshot", "120:" + shot, "--no-pacing"},
        {});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("NeoGeo Game Title: KELVO/2X DEMO\n"), std::string::npos) << r.output;
    Image565 pic;
    ASSERT_TRUE(read_png565(shot, pic)) << shot;
    // Thirty frames right and thirty down, two pixels a frame, from (152, 96):
    // the red block's corner is at (212, 156) of the visible picture, which
    // starts on screen line 8.
    auto red = [](uint32_t c) {
        return (c >> 16) > 0xE0 && ((c >> 8) & 0xFF) < 0x20 && (c & 0xFF) < 0x20;
    };
    EXPECT_TRUE(red(rgb_at(pic, 214, 8 + 158)));
    EXPECT_TRUE(red(rgb_at(pic, 227, 8 + 171)));
    EXPECT_FALSE(red(rgb_at(pic, 152 + 2, 8 + 96 + 2)));
    EXPECT_FALSE(red(rgb_at(pic, 229, 8 + 158)));
    // The bar in fix row 4, shown on screen lines 24-31.
    EXPECT_EQ(rgb_at(pic, 100, 28), 0xFFFFFFu);
}

// The text of a fix row as character codes, from the runner's dump (RAM
// 0x100000-0x10FFFF, then video RAM as big-endian words).
std::string fix_text(const std::vector<uint8_t>& dump, int column, int row, size_t length) {
    std::string s;
    for (size_t i = 0; i < length; ++i) {
        const size_t word = 0x7000 + 32 * (column + i) + static_cast<size_t>(row);
        s += static_cast<char>(dump.at(0x10000 + 2 * word + 1));
    }
    return s;
}

TEST(DemoDisc, TitleScoreAndHighScoreKeptOnTheCard) {
    const std::filesystem::path disc = std::string(KELVO_BINARY_DIR) + "/demo/roms/demo";
    if (!std::filesystem::exists(disc / "DEMO.SPR")) GTEST_SKIP() << "the demo disc was not built";
    TempDir home;
    const std::string runner = std::string(KELVO_BINARY_DIR) + "/tools/headless/kelvo2x-headless";
    auto run = [&](const std::string& buttons, const std::string& tag) {
        write_text(home.path / (tag + ".txt"), buttons);
        auto r =
            run_process({runner, "--home", home.path.string(), "--game", disc.string() + "/",
                         "--frames", "90", "--buttons", (home.path / (tag + ".txt")).string(),
                         "--dump", "90:" + (home.path / (tag + ".dump")).string(), "--screenshot",
                         "90:" + (home.path / (tag + ".png")).string(), "--no-pacing"},
                        {});
        EXPECT_EQ(r.status, 0) << r.output;
        return r;
    };
    // Three presses of the buttons that chime: three points.
    auto first = run("0 none\n20 a\n22 none\n30 b\n32 none\n40 x\n42 none\n", "first");
    EXPECT_NE(first.output.find("Using the built-in BIOS\n"), std::string::npos) << first.output;
    EXPECT_NE(first.output.find("Loading File: DEMO.SPR(384)\n"), std::string::npos)
        << "the sprite tiles come by the BIOS's load call\n"
        << first.output;
    EXPECT_NE(first.output.find("pl.trk.2\n"), std::string::npos) << "CD audio by the BIOS's call";
    const auto dump = read_file(home.path / "first.dump");
    ASSERT_EQ(dump.size(), 0x10000u + 0x20000u);
    EXPECT_EQ(fix_text(dump, 13, 7, 13), "KELVO/2X DEMO");
    EXPECT_EQ(fix_text(dump, 10, 26, 19), "SCORE 0003  HI 0003");
    // The title in white, in the uploaded font: some of its cells' pixels lit.
    Image565 pic;
    ASSERT_TRUE(read_png565((home.path / "first.png").string(), pic));
    int white = 0;
    for (int y = 48; y < 56; ++y)
        for (int x = 104; x < 208; ++x) white += pic.rgb(x, y) == 0xFFFFFFu;
    EXPECT_GT(white, 100);
    EXPECT_LT(white, 104 * 8 / 2) << "letters, not a white block";
    // The card holds it: the next start shows the high score, and no press
    // leaves it as it was.
    auto second = run("0 none\n", "second");
    const auto again = read_file(home.path / "second.dump");
    ASSERT_EQ(again.size(), dump.size());
    EXPECT_EQ(fix_text(again, 10, 26, 19), "SCORE 0000  HI 0003");
    const auto card = read_file(home.path / "backup.bin");
    ASSERT_EQ(card.size(), 8192u);
    EXPECT_EQ(std::string(card.begin(), card.begin() + 15), "KELVO/2X CARD 1");
    // A card with another BIOS's saves on it is never formatted by the demo:
    // its high score is then kept only while it runs.
    const std::vector<uint8_t> foreign(8192, 0x5A);
    write_file(home.path / "backup.bin", foreign);
    run("0 none\n20 a\n22 none\n", "third");
    EXPECT_EQ(fix_text(read_file(home.path / "third.dump"), 10, 26, 19), "SCORE 0001  HI 0001");
    EXPECT_EQ(read_file(home.path / "backup.bin"), foreign);
}

// The program itself in a window, as `make demo` starts it: no kelvo.bin,
// keys pressed in the window, the picture read from the X server.
TEST(DemoDisc, RunsInAWindowOnTheBuiltInBios) {
    if (!tool_available("xdotool") || !tool_available("import"))
        GTEST_SKIP() << "xdotool or ImageMagick is not installed";
    const std::filesystem::path disc = std::string(KELVO_BINARY_DIR) + "/demo/roms/demo";
    if (!std::filesystem::exists(disc / "DEMO.SPR")) GTEST_SKIP() << "the demo disc was not built";
    Xvfb x("640x480x16");
    if (x.display.empty()) GTEST_SKIP() << "Xvfb could not be started";
    TempDir home;
    const std::string shot = (home.path / "shown.png").string();
    ProcessOptions options;
    options.cwd = home.path.string();
    options.env = {"DISPLAY=" + x.display, "SDL_VIDEODRIVER", "SDL_AUDIODRIVER=dummy"};
    options.trigger_on = "pl.trk.2";
    options.trigger = [&](pid_t) {
        // Two presses of Z (the handheld's A): two chimes, two points.
        for (int i = 0; i < 2; ++i) {
            usleep(200 * 1000);
            x.press_key("Kelvo/2X", "z");
        }
        usleep(500 * 1000);
        const std::string cmd = "DISPLAY=" + x.display + " import -window root " + shot;
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        x.press_key("Kelvo/2X", "Escape");
    };
    auto r = run_process({KELVO_PROGRAM, "--scale", "1", "--mode", "3", disc.string()}, options);
    ASSERT_FALSE(r.timed_out) << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Using the built-in BIOS\n"), std::string::npos) << r.output;
    Image565 pic;
    ASSERT_TRUE(read_png565(shot, pic)) << shot;
    // The blue screen, the red block where it starts, the white title.
    EXPECT_EQ(pic.rgb(10, 100) & 0xFFFF00u, 0u) << std::hex << pic.rgb(10, 100);
    auto red = [](uint32_t c) {
        return (c >> 16) > 0xE0 && ((c >> 8) & 0xFF) < 0x20 && (c & 0xFF) < 0x20;
    };
    EXPECT_TRUE(red(pic.rgb(160, 112))) << std::hex << pic.rgb(160, 112);
    int white = 0;
    for (int y = 48; y < 56; ++y)
        for (int x0 = 104; x0 < 208; ++x0) white += pic.rgb(x0, y) == 0xFFFFFFu;
    EXPECT_GT(white, 100);
    // The two points were kept on the card at the end.
    const auto card = read_file(home.path / "backup.bin");
    ASSERT_EQ(card.size(), 8192u);
    EXPECT_EQ(std::string(card.begin(), card.begin() + 15), "KELVO/2X CARD 1");
    const std::string all(card.begin(), card.end());
    EXPECT_NE(all.find(std::string("\x00\x02", 2)), std::string::npos);
    EXPECT_EQ(card[0x210], 0x00);
    EXPECT_EQ(card[0x211], 0x02) << "the high score, two points in BCD";
}

}  // namespace
