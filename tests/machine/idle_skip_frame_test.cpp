// The frame benchmark's disc (its Z80 driver idles in a loop that polls a RAM
// flag) gives the same frames with the idle-loop skip as without it: the
// memories, the screen and the sound.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "common/machine_values.h"
#include "common/memory.h"
#include "common/paths.h"
#include "cpu/z80/z80.h"
#include "machine/frame_loop.h"
#include "machine/game_start.h"
#include "machine/machine.h"
#include "sound/ym2610.h"
#include "support/test_screen.h"
#include "video/lspc.h"
#include "video/palette.h"
#include "video/screen.h"
#include "video/video.h"

namespace {

const std::string disc = KELVO_BINARY_DIR "/tools/frame-bench/disc/";

struct FrameResult {
    std::vector<uint8_t> prg, z80;
    std::vector<uint16_t> vram, screen_pixels;
    std::vector<int16_t> sound;
    uint32_t z80_pc = 0;
    int32_t z80_left = 0;
    bool operator==(const FrameResult&) const = default;
};

FrameResult run_frames(bool skip, int frames) {
    z80_skip_idle_loops = skip;
    machine_power_on();
    EXPECT_TRUE(open_test_screen());
    EXPECT_EQ(video_init(), 1);
    std::snprintf(game_path, sizeof game_path, "%s", disc.c_str());
    testing::internal::CaptureStdout();
    EXPECT_EQ(game_start(), 1);
    run_mode = 3;
    EXPECT_EQ(frame_loop_begin(), 1);
    FrameResult r;
    std::array<int16_t, 2 * 368> samples{};
    for (int f = 0; f < frames; ++f) {
        frame_step();
        ym2610_update(samples.data(), 367);
        r.sound.insert(r.sound.end(), samples.begin(), samples.end());
    }
    testing::internal::GetCapturedStdout();
    z80_skip_idle_loops = true;
    r.prg.assign(mem.prg_ram, mem.prg_ram + PRG_RAM_SIZE);
    r.z80.assign(mem.z80_ram, mem.z80_ram + Z80_RAM_SIZE);
    r.vram.assign(vram.begin(), vram.end());
    for (int y = 0; y < 240; ++y)
        r.screen_pixels.insert(r.screen_pixels.end(), video_screen.pixels + y * video_screen.pitch,
                               video_screen.pixels + y * video_screen.pitch + 320);
    r.z80_pc = z80_get_pc();
    r.z80_left = z80_context.left;
    return r;
}

TEST(IdleLoopSkip, FrameBenchmarkFramesAreUnchanged) {
    if (!std::filesystem::exists(disc + "IPL.TXT")) GTEST_SKIP() << "no frame benchmark disc";
    const FrameResult skipped = run_frames(true, 40);
    const FrameResult full = run_frames(false, 40);
    EXPECT_TRUE(skipped.prg == full.prg);
    EXPECT_TRUE(skipped.z80 == full.z80);
    EXPECT_TRUE(skipped.vram == full.vram);
    EXPECT_TRUE(skipped.screen_pixels == full.screen_pixels);
    EXPECT_TRUE(skipped.sound == full.sound);
    EXPECT_EQ(skipped.z80_pc, full.z80_pc);
    EXPECT_EQ(skipped.z80_left, full.z80_left);
    // The sound program really was woken by the 68000's commands.
    EXPECT_NE(skipped.z80, std::vector<uint8_t>(Z80_RAM_SIZE, 0));
}

}  // namespace
