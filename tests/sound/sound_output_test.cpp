// The sound thread between the ring and a fake device: what reaches the
// device, in which order, and when nothing does.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "common/machine_values.h"
#include "sound/fake_sound_device.h"
#include "sound/sound.h"

namespace {

// Output frame k of emulated time is (k, -k): every frame says where it came from.
std::atomic<int> rendered_frames{0};
void ramp(int16_t* out, int n) {
    const int first = rendered_frames.fetch_add(n);
    for (int i = 0; i < n; ++i) {
        out[2 * i] = static_cast<int16_t>(first + i);
        out[2 * i + 1] = static_cast<int16_t>(-(first + i));
    }
}

// The sound thread's idle passes, by reason.
std::atomic<int> idles_run_mode{0};
std::atomic<int> idles_muted{0};
std::atomic<int> idles_dry{0};
void count_idle(int reason) {
    {
        // Under the fake's lock, so that a test waiting on it cannot miss this.
        std::lock_guard<std::mutex> guard(fake_sound.lock);
        (reason == 1 ? idles_run_mode : reason == 2 ? idles_muted : idles_dry).fetch_add(1);
    }
    fake_sound.changed.notify_all();
}

class SoundOutput : public ::testing::Test {
protected:
    void SetUp() override {
        fake_sound.reset();
        platform_set_sound_device(&fake_sound_device);
        sound_power_on();
        rendered_frames = 0;
        idles_run_mode = 0;
        idles_muted = 0;
        idles_dry = 0;
        sound_set_render(ramp);
        sound_set_idle_hook(count_idle);
        run_mode = 1;
    }
    void TearDown() override {
        sound_stop();
        sound_mute(1);
        sound_set_idle_hook(nullptr);
        sound_set_render(nullptr);
        platform_set_sound_device(nullptr);
        sound_power_on();
        run_mode = 0;
    }
    static void frames(int n) {
        for (int i = 0; i < n; ++i) sound_frame_end();
    }
    // The write holds frames first, first + 1, ... for `count` frames.
    static void expect_fragment(const std::vector<int16_t>& f, int first, int count = 256) {
        ASSERT_EQ(f.size(), 2u * count);
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(f[2 * i], first + i) << "frame " << i;
            ASSERT_EQ(f[2 * i + 1], -(first + i)) << "frame " << i;
        }
    }
};

TEST_F(SoundOutput, FragmentsKeepTheNewestSamplesInOrderAndNothingIsWrittenDry) {
    ASSERT_EQ(sound_start(), 1);
    EXPECT_EQ(fake_sound.read(fake_sound.asked.rate), 22050);
    EXPECT_EQ(fake_sound.read(fake_sound.asked.bits), 16);
    EXPECT_EQ(fake_sound.read(fake_sound.asked.stereo), 1);
    EXPECT_EQ(fake_sound.read(fake_sound.fragment_count), 2);
    EXPECT_EQ(fake_sound.read(fake_sound.fragment_shift), 10);
    sound_mute(0);

    // 5 frames: output frames 0-1836. Playback starts from the newest 640
    // (two fragments and a half), at 1197.
    frames(5);
    fake_sound.play(1);
    ASSERT_TRUE(fake_sound.wait_writes(1));
    expect_fragment(fake_sound.write_at(0), 1197);

    // 6 more frames (to 4041) while the device is full: the ring keeps the
    // newest four fragments, from 3018; 1453-3017 are lost.
    frames(6);
    fake_sound.play(1);
    ASSERT_TRUE(fake_sound.wait_writes(2));
    expect_fragment(fake_sound.write_at(1), 3018);
    fake_sound.play(3);
    ASSERT_TRUE(fake_sound.wait_writes(5));
    expect_fragment(fake_sound.write_at(2), 3274);
    expect_fragment(fake_sound.write_at(3), 3530);
    expect_fragment(fake_sound.write_at(4), 3786);

    // Dry with room: nothing is written (no silence that would delay what
    // follows) until the next frame is delivered, which goes out at once.
    fake_sound.play(2);
    ASSERT_TRUE(fake_sound.wait_until([] { return idles_dry >= 1; }));
    EXPECT_EQ(fake_sound.read(fake_sound.writes).size(), 5u);
    frames(1);
    ASSERT_TRUE(fake_sound.wait_writes(7));
    expect_fragment(fake_sound.write_at(5), 4042);
    expect_fragment(fake_sound.write_at(6), 4298, 112);
}

TEST_F(SoundOutput, FragmentFollowsTheRateTheDriverTook) {
    const struct {
        int rate;
        int shift;
    } cases[] = {{8000, 9}, {11025, 9}, {11026, 10}, {22050, 10}, {22051, 11}, {44100, 11}};
    for (const auto& c : cases) {
        fake_sound.reset();
        fake_sound.accepted_rate = c.rate;
        ASSERT_EQ(sound_start(), 1);
        EXPECT_EQ(fake_sound.read(fake_sound.fragment_shift), c.shift) << c.rate;
        sound_mute(0);
        frames(10);
        fake_sound.play(1);
        ASSERT_TRUE(fake_sound.wait_writes(1));
        EXPECT_EQ(fake_sound.write_at(0).size() * 2, size_t{1} << c.shift) << c.rate;
        sound_stop();
    }
}

TEST_F(SoundOutput, MutedWritesNothingAndToggleTwiceRestores) {
    ASSERT_EQ(sound_start(), 1);
    EXPECT_EQ(sound_is_enabled(), 0);  // until the frame loop turns it on
    fake_sound.play(2);
    frames(10);
    ASSERT_TRUE(fake_sound.wait_until([] { return idles_muted >= 3; }));
    EXPECT_TRUE(fake_sound.read(fake_sound.writes).empty());
    EXPECT_EQ(rendered_frames, 0);  // nothing to hear, nothing rendered

    sound_mute(2);
    EXPECT_EQ(sound_is_enabled(), 1);
    frames(10);
    ASSERT_TRUE(fake_sound.wait_writes(2));
    sound_mute(2);
    EXPECT_EQ(sound_is_enabled(), 0);
    sound_mute(0);
    sound_mute(7);  // any other mode silences
    EXPECT_EQ(sound_is_enabled(), 0);
}

TEST_F(SoundOutput, RunModesTwoAndThreeNeverReachTheDevice) {
    for (int mode : {2, 3}) {
        fake_sound.reset();
        idles_run_mode = 0;
        run_mode = mode;
        ASSERT_EQ(sound_start(), 1);
        sound_mute(0);
        fake_sound.play(2);
        ASSERT_TRUE(fake_sound.wait_until([] { return idles_run_mode >= 1; }));
        // A change of mute wakes the thread, which looks at the mode again.
        sound_mute(0);
        ASSERT_TRUE(fake_sound.wait_until([] { return idles_run_mode >= 2; }));
        frames(20);
        sound_stop();
        EXPECT_EQ(fake_sound.read(fake_sound.wait_calls), 0) << mode;
        EXPECT_TRUE(fake_sound.read(fake_sound.writes).empty()) << mode;
        EXPECT_EQ(rendered_frames, 0) << mode;
    }
}

TEST_F(SoundOutput, PlaysOnceTheGameStartsInModeOne) {
    // Start-up starts the thread before the browser has chosen the run mode.
    run_mode = 0;
    ASSERT_EQ(sound_start(), 1);
    ASSERT_TRUE(fake_sound.wait_until([] { return idles_run_mode >= 1; }));
    // The browser's choice, then the frame loop's start.
    run_mode = 1;
    sound_mute(0);
    frames(5);
    fake_sound.play(1);
    ASSERT_TRUE(fake_sound.wait_writes(1));
    expect_fragment(fake_sound.write_at(0), 1197);
}

TEST_F(SoundOutput, StopWakesTheWaitingThreadAndEndsItBeforeClosing) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(sound_start(), 1);
    sound_mute(0);
    // No room: the thread waits on the device (for up to 10 seconds).
    ASSERT_TRUE(fake_sound.wait_until([] { return fake_sound.in_use == 1; }));
    sound_stop();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(fake_sound.read(fake_sound.wait_timed_out));
    EXPECT_FALSE(fake_sound.read(fake_sound.closed_in_use));
    EXPECT_EQ(fake_sound.read(fake_sound.close_calls), 1);
    EXPECT_EQ(out, "sound thread start...\nsound thread terminated...\n");
    sound_stop();  // stopping again does nothing
    EXPECT_EQ(fake_sound.read(fake_sound.close_calls), 1);
}

TEST_F(SoundOutput, AFailedWaitEndsTheOutputForGood) {
    fake_sound.wait_fails = true;
    testing::internal::CaptureStdout();
    ASSERT_EQ(sound_start(), 1);
    sound_mute(0);
    ASSERT_TRUE(fake_sound.wait_until([] { return fake_sound.wait_calls >= 1; }));
    sound_stop();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "sound thread start...\nsound thread terminated...\n");
    EXPECT_EQ(fake_sound.read(fake_sound.wait_calls), 1);
    EXPECT_TRUE(fake_sound.read(fake_sound.writes).empty());
    frames(3);
    EXPECT_EQ(rendered_frames, 0);  // nobody plays it any more
}

TEST_F(SoundOutput, NoDeviceNoThread) {
    fake_sound.opens = false;
    testing::internal::CaptureStderr();
    EXPECT_EQ(sound_start(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Couldn't open /dev/dsp device.\n");
    sound_mute(0);
    frames(3);
    EXPECT_EQ(rendered_frames, 0);
    sound_stop();
    EXPECT_EQ(fake_sound.read(fake_sound.wait_calls), 0);
    EXPECT_EQ(fake_sound.read(fake_sound.close_calls), 0);
}

}  // namespace
