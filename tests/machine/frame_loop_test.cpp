#include "machine/frame_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/machine_values.h"
#include "common/memory.h"
#include "cpu/m68000/m68000.h"
#include "machine/game_start.h"
#include "memmap/address_map.h"
#include "platform/platform.h"
#include "support/machine_memory.h"
#include "video/lspc.h"

namespace {

// A clock the test drives: every read moves it on by `step` microseconds.
struct FakeClock {
    uint32_t now = 1000000;
    uint32_t step = 10;
    uint32_t read() {
        uint32_t t = now;
        now += step;
        return t;
    }
};

class FrameLoop : public ::testing::Test {
protected:
    FakeClock clock;
    bool kick_watchdog = true;
    void SetUp() override {
        test_memory_reset();
        platform_set_time_source([this] { return clock.read(); });
        platform_set_button_source([] { return 0u; });
        game_ngh = 0;
        game_index = GAME_INDEX_UNLISTED;
        first_boot_done = 0;
        machine_running = 1;
        run_mode = 3;
    }
    void TearDown() override {
        platform_set_time_source(nullptr);
        platform_set_sleep(nullptr);
        platform_set_button_source(nullptr);
        machine_running = 0;
    }
    // Runs frames of a machine that spends `micros` of time emulating each one;
    // returns the skip flag after each frame.
    std::vector<int> run(int frames, uint32_t micros) {
        std::vector<int> skips;
        for (int i = 0; i < frames; ++i) {
            if (kick_watchdog) m68k_write8(0x300001, 0);  // as a running game does
            frame_step();
            clock.now += micros;
            frame_pacing();
            skips.push_back(skip_frame);
        }
        return skips;
    }
};

// The units below the frame loop only ask: a stop request (the exit trap, a
// signal) ends the loop after the frame it came in, a kick of the watchdog is
// taken at the frame's end, and frame_loop_begin clears a stop left over.
TEST_F(FrameLoop, RequestsAreTakenAtTheFramesEnd) {
    ASSERT_EQ(frame_loop_begin(), 1);
    kick_watchdog = false;
    run(3, 1000);
    const int32_t left = watchdog_counter;
    m68k_write8(0x300001, 0);
    EXPECT_EQ(watchdog_counter, left) << "the kick waits for the frame's end";
    run(1, 1000);
    EXPECT_EQ(watchdog_counter, WATCHDOG_FRAMES - 1);
    request_stop();
    EXPECT_EQ(machine_running, 1);
    run(1, 1000);
    EXPECT_EQ(machine_running, 0);
    machine_running = 1;
    ASSERT_EQ(frame_loop_begin(), 1);
    EXPECT_EQ(frame_requests.stop, 0);
}

TEST_F(FrameLoop, SlowMachineInModeOneDrawsOneFrameInSix) {
    run_mode = 1;
    ASSERT_EQ(frame_loop_begin(), 1);
    testing::internal::CaptureStdout();
    auto skips = run(420, 20000);
    std::string out = testing::internal::GetCapturedStdout();
    // Every frame is late: five skipped, the sixth drawn, and so on.
    for (int i = 0; i < 30; ++i) EXPECT_EQ(skips[i], (i % 6) == 5 ? 0 : 1) << "frame " << i;
    EXPECT_NE(out.find("FPS: 8.3"), std::string::npos) << out;
    EXPECT_NE(out.find("/50.000\n"), std::string::npos) << out;
}

TEST_F(FrameLoop, SlowMachineInModeThreeDrawsEveryFrame) {
    run_mode = 3;
    ASSERT_EQ(frame_loop_begin(), 1);
    testing::internal::CaptureStdout();
    auto skips = run(420, 20000);
    std::string out = testing::internal::GetCapturedStdout();
    for (int s : skips) EXPECT_EQ(s, 0);
    EXPECT_NE(out.find("FPS: 50.000/50.000\n"), std::string::npos) << out;
}

TEST_F(FrameLoop, FastMachineWaitsForEachDeadline) {
    run_mode = 1;
    ASSERT_EQ(frame_loop_begin(), 1);
    uint32_t start = clock.now;
    auto skips = run(60, 1000);
    for (int s : skips) EXPECT_EQ(s, 0);
    // 60 frames take 60 steps of 16666 microseconds, within one clock step.
    EXPECT_NEAR(static_cast<double>(clock.now - start), 60 * 16666.0, 100.0);
}

TEST_F(FrameLoop, WaitSleepsUntilShortlyBeforeTheDeadlineThenSpins) {
    // A kernel that wakes the sleeper `late` microseconds after the time asked.
    for (uint32_t late : {100u, 12000u}) {
        SetUp();
        uint64_t slept = 0;
        uint32_t sleeps = 0;
        platform_set_sleep([&](uint32_t micros) {
            clock.now += micros + late;
            slept += micros;
            ++sleeps;
        });
        run_mode = 1;
        ASSERT_EQ(frame_loop_begin(), 1);
        const uint32_t start = clock.now;
        auto skips = run(120, 1000);
        for (int s : skips) EXPECT_EQ(s, 0) << "late " << late;
        // The frames still end on their deadlines ...
        EXPECT_NEAR(static_cast<double>(clock.now - start), 120 * 16666.0, 100.0) << late;
        if (late < 1000) {
            // ... and most of each frame's 15.7 ms wait is spent asleep.
            EXPECT_EQ(sleeps, 120u);
            EXPECT_GT(slept, 120u * 13000u);
        } else {
            // A kernel that counts in 10 ms ticks: the loop learns to sleep less.
            EXPECT_GT(sleeps, 100u);
            EXPECT_LT(slept, 120u * 4000u);
        }
    }
}

TEST_F(FrameLoop, PacingAndReportSurviveTheClockWrap) {
    clock.now = 0xFFFFFFFFu - 3000000;  // 3 s before the wrap
    run_mode = 1;
    ASSERT_EQ(frame_loop_begin(), 1);
    testing::internal::CaptureStdout();
    auto skips = run(600, 1000);  // 10 s across the wrap
    std::string out = testing::internal::GetCapturedStdout();
    for (int s : skips) EXPECT_EQ(s, 0);
    EXPECT_NE(out.find("FPS: 60.125/60.125\n"), std::string::npos) << out;
    EXPECT_LT(clock.now, 0x10000000u);  // the clock really wrapped
}

TEST_F(FrameLoop, WatchdogResetsOnTheFrameItRunsOut) {
    game_index = 30;  // a listed game: the reset starts it the BIOS's way
    kick_watchdog = false;
    ASSERT_EQ(frame_loop_begin(), 1);
    EXPECT_EQ(watchdog_counter, 180);
    testing::internal::CaptureStdout();
    run(179, 1000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(watchdog_counter, 1);
    testing::internal::CaptureStdout();
    run(1, 1000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "reset caused by the watchdog\n");
    EXPECT_EQ(watchdog_counter, 180);
    EXPECT_EQ(m68000_get_reg(16), 0x122u);
    EXPECT_EQ(m68k_read8(0x10FD80), 0x82u);
    EXPECT_EQ(m68k_read8(0x10FEE1), 0x0Au);
}

TEST_F(FrameLoop, GameThatKicksTheWatchdogEveryFrameIsNeverReset) {
    ASSERT_EQ(frame_loop_begin(), 1);
    testing::internal::CaptureStdout();
    run(400, 1000);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("watchdog"), std::string::npos);
}

TEST_F(FrameLoop, FirstResetOfAListedGameStartsTheBiosRoutine) {
    game_index = 30;
    m68k_write32(0x000068, 0x00012345);
    ASSERT_EQ(frame_loop_begin(), 1);
    EXPECT_EQ(m68000_get_reg(16), 0xC0A822u);
    EXPECT_EQ(m68k_read32(0x10F6EE), 0x00012345u);
    EXPECT_EQ(m68k_read8(0x10F6D9), 1u);
    EXPECT_EQ(m68k_read8(0x10F64B), 0xFFu);
    EXPECT_EQ(m68k_read8(0x10FE85), 1u);
    EXPECT_EQ(first_boot_done, 1);
}

TEST_F(FrameLoop, ResetSetsTheVideoControllerAndModes) {
    lspc.anim_speed = 9;
    lspc.vblank_pending = 1;
    game_ngh = 0x56;
    machine_reset();
    EXPECT_EQ(render_mode, 0);
    EXPECT_EQ(lspc.anim_speed, 4);
    EXPECT_EQ(lspc.timer_target_line, 1000);
    EXPECT_EQ(lspc.line_counter, 0x1F0);
    EXPECT_EQ(lspc.vblank_pending, 0);
    EXPECT_EQ(autoack_game, 0);
    game_ngh = 0x243;
    machine_reset();
    EXPECT_EQ(render_mode, 2);
    EXPECT_EQ(autoack_game, 1);
}

TEST_F(FrameLoop, PerFrameStepRaisesVerticalBlankAndAnimates) {
    machine_reset();
    lspc.anim_speed = 1;
    for (int i = 0; i < 6; ++i) per_frame_step();
    // The counter steps when the timer has passed the speed: every third frame.
    EXPECT_EQ(lspc.anim_counter, 2u);
    EXPECT_EQ(lspc.vblank_pending, 1);
    lspc.irq_control = 0x08;  // auto-animation off
    per_frame_step();
    EXPECT_EQ(lspc.anim_counter, 2u);
}

TEST_F(FrameLoop, AutoAcknowledgeGameHasNoVerticalBlankInItsWaitLoop) {
    game_ngh = 0x243;
    machine_reset();
    m68000_set_reg(16, 0xBF40);
    per_frame_step();
    EXPECT_EQ(lspc.vblank_pending, 0);
    EXPECT_EQ(m68k.irq_pending, 0);
    m68000_set_reg(16, 0xC000);
    per_frame_step();
    EXPECT_EQ(m68k.irq_pending, 2);
    EXPECT_EQ(lspc.vblank_pending, 0);  // raised and acknowledged at once
}

TEST_F(FrameLoop, AcknowledgingTheVerticalBlankRaisesThePendingTimerAgain) {
    machine_reset();
    lspc.vblank_pending = 1;
    lspc.timer_pending = 1;
    m68k.irq_pending = 0;
    m68k_write16(0x3C000C, 0x0004);
    EXPECT_EQ(lspc.vblank_pending, 0);
    EXPECT_EQ(lspc.timer_pending, 1);
    EXPECT_EQ(m68k.irq_pending, 1);
}

TEST_F(FrameLoop, LineTimerOfRenderModeZero) {
    game_ngh = 0x56;
    machine_reset();
    lspc.irq_control = 0x10;  // timer enabled
    lspc.timer_reload = 384 * 100 - 3;
    per_line_step(264);  // a frame's end with no countdown running
    std::vector<int> fired;
    for (int frame = 0; frame < 2; ++frame) {
        for (int line = 1; line <= 264; ++line) {
            per_line_step(line);
            if (lspc.timer_pending) {
                fired.push_back(frame * 1000 + line);
                lspc.timer_pending = 0;
            }
        }
    }
    EXPECT_EQ(fired, (std::vector<int>{100, 200, 1037, 1137, 1237}));
}

TEST_F(FrameLoop, LineStepKeepsTheRasterCounter) {
    game_ngh = 0x56;
    machine_reset();
    per_line_step(15);
    EXPECT_EQ(lspc.line_counter, 15 + 0x1F0);
    per_line_step(16);
    EXPECT_EQ(lspc.line_counter, 16 + 0xE8);
    per_line_step(263);
    EXPECT_EQ(lspc.line_counter, 0x1EF);
    per_line_step(264);
    EXPECT_EQ(lspc.current_line, 0);
    EXPECT_EQ(lspc.line_counter, 0x1F0);
}

// The buttons are read as a frame starts, after the wait for its deadline, so
// that the frame's emulation sees a press made during that wait.
TEST_F(FrameLoop, ButtonsAreReadBeforeTheFrameRunsItsLines) {
    std::vector<int> lines_at_poll;
    std::vector<uint32_t> times_at_poll;
    platform_set_button_source([&] {
        lines_at_poll.push_back(frame_loop_line);
        times_at_poll.push_back(clock.now);
        return 0u;
    });
    ASSERT_EQ(frame_loop_begin(), 1);
    const uint32_t start = clock.now;
    for (int i = 0; i < 3; ++i) {
        m68k_write8(0x300001, 0);  // the watchdog kicked, as a running game does
        frame_loop_line = 0;       // the lines set it to 1-264
        frame_step();
        clock.now += 2000;  // emulated in 2 ms: the pacing waits 14.7 ms
        frame_pacing();
    }
    // One poll a frame, before the frame's first line; the second and third
    // frames' after their deadlines.
    ASSERT_EQ(lines_at_poll.size(), 3u);
    for (int line : lines_at_poll) EXPECT_EQ(line, 0);
    EXPECT_GE(times_at_poll[1] - start, FRAME_MICROS);
    EXPECT_GE(times_at_poll[2] - start, 2 * FRAME_MICROS);
}

TEST_F(FrameLoop, QuitEndsTheLoopAtTheEndOfTheFrame) {
    int polls = 0;
    platform_set_button_source([&polls] { return ++polls == 3 ? (1u << 8 | 1u << 9) : 0u; });
    run_mode = 3;
    clock.step = 1000;  // the waits pass quickly
    frame_loop();
    EXPECT_EQ(polls, 3);
    EXPECT_EQ(machine_running, 0);
}

}  // namespace
