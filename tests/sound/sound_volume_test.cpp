// The master volume: the level the mixer gets, and the volume keys.
#include <gtest/gtest.h>

#include "common/machine_values.h"
#include "memmap/input.h"
#include "sound/fake_sound_device.h"
#include "sound/sound.h"

namespace {

// Drives set_volume and the volume keys against a fake sound device, then compares get_volume with
// the levels that device logged. SetUp resets the fake and installs a button source that returns
// held, which press changes to play a key.
class SoundVolume : public ::testing::Test {
protected:
    uint32_t held = 0;
    void SetUp() override {
        fake_sound.reset();
        platform_set_sound_device(&fake_sound_device);
        platform_set_button_source([this] { return held; });
        input_reset();
        machine_running = 1;
    }
    void TearDown() override {
        // The source captures this fixture, so it is removed before the fixture is destroyed.
        platform_set_button_source(nullptr);
        platform_set_sound_device(nullptr);
        set_volume(50);
    }
    void press(uint32_t word) {
        input.last_raw_buttons = 0;
        held = word;
        read_buttons(0);
        held = 0;
        read_buttons(0);
    }
};

TEST_F(SoundVolume, LevelIsLimitedAndARepeatIsNotSent) {
    set_volume(-7);
    EXPECT_EQ(get_volume(), 0);
    set_volume(120);
    EXPECT_EQ(get_volume(), 90);
    set_volume(50);
    set_volume(50);
    // Two calls with 50 leave one entry.
    EXPECT_EQ(fake_sound.read(fake_sound.mixer_levels), (std::vector<int>{0, 90, 50}));
    // Without a mixer the level is still taken (and not asked for again).
    fake_sound.mixer_opens = false;
    set_volume(33);
    EXPECT_EQ(get_volume(), 33);
    fake_sound.mixer_opens = true;
    set_volume(33);
    // Only one 33 is logged over both calls.
    EXPECT_EQ(fake_sound.read(fake_sound.mixer_levels), (std::vector<int>{0, 90, 50, 33}));
}

TEST_F(SoundVolume, KeysStepByFiveAboveThirtyAndByTwoBelow) {
    constexpr uint32_t UP = 1u << 16, DOWN = 1u << 17;
    const struct {
        int from;
        uint32_t key;
        // The step follows the level before the press: 31 drops by five to 26. 88 plus five would
        // be 93, so it stops at 90.
        int to;
    } cases[] = {{30, UP, 35}, {31, DOWN, 26}, {1, DOWN, 0}, {88, UP, 90}, {0, DOWN, 0}};
    for (const auto& c : cases) {
        set_volume(c.from);
        press(c.key);
        EXPECT_EQ(get_volume(), c.to) << c.from;
        EXPECT_EQ(fake_sound.read(fake_sound.mixer_levels).back(), c.to) << c.from;
    }
}

}  // namespace
