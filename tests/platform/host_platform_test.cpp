#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "common/buttons.h"
#include "platform/platform.h"
#include "support/test_screen.h"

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

namespace {

void post_key(SDLKey key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.type = e.type;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

// A key pressed and let go between two reads of the buttons (a tap shorter
// than a frame) still counts as pressed at the next read, and only then; the
// desktop's own keys arrive as commands the same way.
TEST(HostButtons, ATapShorterThanAFrameReachesTheNextRead) {
    ASSERT_TRUE(open_test_screen()) << SDL_GetError();
    platform_set_button_source(nullptr);
    ASSERT_GE(platform_buttons_open(), 0);
    platform_take_commands();
    struct {
        SDLKey key;
        uint32_t buttons;
        uint32_t commands;
    } cases[] = {
        {SDLK_RIGHT, BUTTON_RIGHT, 0},  {SDLK_ESCAPE, BUTTON_SELECT | BUTTON_START, 0},
        {SDLK_z, BUTTON_A, 0},          {SDLK_F2, 0, COMMAND_SAVE_STATE},
        {SDLK_F10, 0, COMMAND_BROWSER},
    };
    for (const auto& c : cases) {
        uint32_t word = 0;
        ASSERT_EQ(platform_buttons_read(&word), 4);
        post_key(c.key, true);
        post_key(c.key, false);
        ASSERT_EQ(platform_buttons_read(&word), 4);
        EXPECT_EQ(word, c.buttons) << c.key;
        EXPECT_EQ(platform_take_commands(), c.commands) << c.key;
        ASSERT_EQ(platform_buttons_read(&word), 4);
        EXPECT_EQ(word, 0u) << c.key << ": the tap counts once";
    }
}

}  // namespace
