#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/platform.h"

namespace {

TEST(HostSound, QueueOfTwoFragmentsBlocksTheWriterUntilOneIsPlayed) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    SoundDeviceConfig config{22050, 16, 1};
    ASSERT_EQ(platform_sound_open(config), 1);
    EXPECT_EQ(config.rate, 22050);
    platform_sound_fragments(2, 12);
    std::vector<int16_t> fragment(2048, 1000);
    // SDL's audio thread is held off while the queue fills, so that it cannot
    // take a fragment in between.
    SDL_LockAudio();
    EXPECT_EQ(platform_sound_wait(0), 1);
    EXPECT_EQ(platform_sound_write(fragment.data(), 4096), 4096);
    EXPECT_EQ(platform_sound_write(fragment.data(), 4096), 4096);
    // Both fragments are queued: not writable until the device takes one.
    EXPECT_EQ(platform_sound_wait(0), 0);
    SDL_UnlockAudio();
    // One fragment lasts 1024 frames at 22050 Hz, about 46 ms.
    EXPECT_EQ(platform_sound_wait(2000), 1);
    // A wake ends the next wait at once, writable or not.
    platform_sound_wake();
    EXPECT_EQ(platform_sound_wait(10000), 0);
    platform_sound_close();
    EXPECT_EQ(platform_sound_wait(0), -1);
    EXPECT_EQ(platform_sound_write(fragment.data(), 4096), -1);
    // Only the audio part: other tests share SDL's video (and its screen).
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

TEST(HostRegisters, WindowKeepsWhatWasWritten) {
    ASSERT_EQ(platform_regs_map(), 1);
    platform_regs_write16(0x3802, 0x0011);
    platform_regs_write16(0x0910, 0x5604);
    EXPECT_EQ(platform_regs_read16(0x3802), 0x0011);
    EXPECT_EQ(platform_regs_read16(0x0910), 0x5604);
    platform_regs_unmap();
}

TEST(HostButtons, SettableSourceDeliversFullWords) {
    platform_set_button_source([] { return 0x12345u; });
    uint32_t w = 0;
    EXPECT_EQ(platform_buttons_read(&w), 4);
    EXPECT_EQ(w, 0x12345u);
    platform_set_button_source(nullptr);
}

TEST(HostClock, SettableTimeSource) {
    platform_set_time_source([] { return 42u; });
    EXPECT_EQ(platform_micros(), 42u);
    platform_set_time_source(nullptr);
    uint32_t a = platform_micros();
    uint32_t b = platform_micros();
    EXPECT_LT(b - a, 1000000u);
}

}  // namespace
