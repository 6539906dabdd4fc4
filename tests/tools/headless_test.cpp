// The headless runner on a tiny hand-made console program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "bios_pad.h"
#include "support/process.h"
#include "support/screen_image.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"


namespace {

std::string headless() { return std::string(KELVO_BINARY_DIR) + "/tools/headless/kelvo2x-headless"; }

// Assembles a 68000 source with binutils into a flat big-endian binary.
bool assemble(const std::string& source, const std::string& out_dir, std::string& binary) {
    std::string o = out_dir + "/p.o", elf = out_dir + "/p.elf";
    binary = out_dir + "/p.bin";
    std::string cmd = "m68k-linux-gnu-as -m68000 --register-prefix-optional -o " + o + " " +
                      source + " && m68k-linux-gnu-ld -e 0 -Ttext=0 -o " + elf + " " + o +
                      " && m68k-linux-gnu-objcopy -O binary " + elf + " " + binary;
    return std::system(cmd.c_str()) == 0;
}


TEST(Headless, RunsATinyProgramWithVerticalBlankInterrupts) {
    if (!tool_available("m68k-linux-gnu-as")) GTEST_SKIP() << "binutils-m68k-linux-gnu is missing";
    TempDir home;
    std::string binary;
    ASSERT_TRUE(assemble(std::string(KELVO_SOURCE_DIR) + "/tests/tools/fixtures/vblank_counter.s",
                         home.path.string(), binary));
    write_file(home.path / "kelvo.bin", pad_bios_image({}));
    std::string shot = (home.path / "frame60.png").string();
    ProcessOptions options;
    auto r = run_process({headless(), "--home", home.path.string(), "--prg", binary, "--frames",
                          "60", "--screenshot", "60:" + shot, "--no-pacing"},
                         options);
    ASSERT_FALSE(r.timed_out) << r.output;
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("System initialized"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("kelvo2x-headless: 60 frames in"), std::string::npos) << r.output;

    Image565 pic;
    ASSERT_TRUE(read_png565(shot, pic)) << shot;
    EXPECT_EQ(pic.width, 320);
    EXPECT_EQ(pic.height, 240);
    // The program drew fix tile 1 (white) in fix row 10, one column per
    // interrupt: 59 interrupts were taken by the end of frame 60, so every one
    // of the 32 columns it cycles through is white, on screen lines 72-79.
    for (int x = 0; x < 256; x += 7) EXPECT_EQ(pic.at(x, 75), 0xFFFF) << "x " << x;
    EXPECT_EQ(pic.at(256, 75), 0x0000);
    EXPECT_EQ(pic.at(10, 71), 0x0000);
    EXPECT_EQ(pic.at(10, 80), 0x0000);
    // The count in RAM, as the program shows it in fix row 12 (lines 88-95).
    int count = 0;
    for (int bit = 0; bit < 8; ++bit) count = 2 * count + (pic.at(8 * bit + 4, 91) == 0xFFFF);
    EXPECT_EQ(count, 59);
}

TEST(Headless, RefusesUnknownOptionsAndButtons) {
    TempDir home;
    auto r = run_process({headless(), "--home", home.path.string(), "--bogus"}, {});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("unknown option --bogus"), std::string::npos) << r.output;
    write_text(home.path / "b.txt", "0 up\n10 jump\n");
    r = run_process({headless(), "--home", home.path.string(), "--buttons",
                     (home.path / "b.txt").string()},
                    {});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("unknown button 'jump'"), std::string::npos) << r.output;
}

}  // namespace
