/*
 * Feeds chosen button words through the platform layer's replaceable source and checks what the
 * input code makes of them: logical buttons, the end of the run, volume steps and the active-low
 * registers. press() stores a word in held, the source returns it, and read_buttons(0) turns it
 * into logical bits; the register test sets held itself and calls poll_controllers(). input,
 * machine_running and the volume outlive a call, so the steps inside a test depend on their order,
 * and SetUp gives every fixture test the same start.
 */
#include "memmap/input.h"

#include <gtest/gtest.h>

#include "common/machine_values.h"
#include "platform/platform.h"
#include "sound/sound.h"

namespace {

enum : uint32_t {
    UP = 1 << 0, UP_LEFT = 1 << 1, LEFT = 1 << 2, DOWN_LEFT = 1 << 3, DOWN = 1 << 4,
    DOWN_RIGHT = 1 << 5, RIGHT = 1 << 6, UP_RIGHT = 1 << 7, START = 1 << 8, SELECT = 1 << 9,
    L = 1 << 10, R = 1 << 11, A = 1 << 12, B = 1 << 13, X = 1 << 14, Y = 1 << 15,
    VOL_UP = 1 << 16, VOL_DOWN = 1 << 17,
};
// Logical buttons.
enum : uint32_t { LUP = 1, LDOWN = 2, LLEFT = 4, LRIGHT = 8, LA = 16, LB = 32, LC = 64, LD = 128,
                  // The bit places carry over to the registers: LA, 0x10, is the bit cleared in p1
                  // for X, while LSTART and LSELECT, bits 8 and 9, clear bits 0 and 1 of system.
                  LSTART = 256, LSELECT = 512 };

class Input : public ::testing::Test {
protected:
    uint32_t held = 0;
    void SetUp() override {
        platform_set_button_source([this] { return held; });
        input.last_raw_buttons = 0;
        input_reset();
        machine_running = 1;
        set_volume(50);
    }
    // The source captures this, so it has to be taken out before the fixture object is destroyed.
    void TearDown() override { platform_set_button_source(nullptr); }
    uint32_t press(uint32_t word) {
        held = word;
        return read_buttons(0);
    }
};

struct Mapping {
    uint32_t handheld;
    uint32_t logical;
};

TEST_F(Input, MapsAndFoldsTheStick) {
    const Mapping cases[] = {
        {UP, LUP},           {DOWN, LDOWN},           {LEFT, LLEFT},
        {RIGHT, LRIGHT},     {UP_LEFT, LUP | LLEFT},  {UP_RIGHT, LUP | LRIGHT},
        {DOWN_LEFT, LDOWN | LLEFT}, {DOWN_RIGHT, LDOWN | LRIGHT},
        {UP | UP_LEFT, LUP},  // the diagonal is dropped beside a plain direction
        {X, LA},             {B, LB},                 {A, LC},
        {Y, LD},             {START, LSTART},         {SELECT, LSELECT},
        {L | R, 0},          {VOL_UP | (1u << 18), 0},
    };
    for (const auto& c : cases) {
        // Forgets the row before, so that each one reads as a first press.
        input.last_raw_buttons = 0;
        EXPECT_EQ(press(c.handheld), c.logical) << std::hex << c.handheld;
    }
    EXPECT_EQ(machine_running, 1);
}

TEST_F(Input, PlayerTwoNeverHasAButton) {
    held = 0xFFFFF;
    EXPECT_EQ(read_buttons(1), 0u);
}

TEST_F(Input, QuitCombinationsEndTheRunAndHideTheirButtons) {
    EXPECT_EQ(press(SELECT | START | UP), LUP);
    EXPECT_EQ(machine_running, 0);
    machine_running = 1;
    EXPECT_EQ(press(SELECT | L | R | X), LA);
    EXPECT_EQ(machine_running, 0);
    machine_running = 1;
    // Select with a single shoulder button is no quit combination, so it stays visible.
    EXPECT_EQ(press(SELECT | L), LSELECT);
    EXPECT_EQ(machine_running, 1);
}

TEST_F(Input, VolumeKeysStepOncePerPress) {
    press(VOL_UP);
    EXPECT_EQ(get_volume(), 55);
    press(VOL_UP);  // still held
    EXPECT_EQ(get_volume(), 55);
    press(0);
    press(VOL_UP);
    EXPECT_EQ(get_volume(), 60);
    press(VOL_DOWN);  // up released, down pressed
    EXPECT_EQ(get_volume(), 55);
    set_volume(29);
    press(0);
    press(VOL_UP);
    EXPECT_EQ(get_volume(), 31);  // +2 at 29 and below
    set_volume(30);
    press(0);
    press(VOL_DOWN);
    EXPECT_EQ(get_volume(), 28);  // -2 at 30 and below
    // A full step would give 89 + 5 = 94.
    set_volume(89);
    press(0);
    press(VOL_UP);
    EXPECT_EQ(get_volume(), 90);  // limited
    set_volume(50);
    press(0);
    press(VOL_UP | SELECT);
    EXPECT_EQ(get_volume(), 50);  // nothing while Select is held
}

TEST_F(Input, PollWritesTheActiveLowRegisters) {
    held = 0;
    poll_controllers();
    EXPECT_EQ(input.p1, 0xFF);
    EXPECT_EQ(input.p2, 0xFF);
    EXPECT_EQ(input.system, 0x0F);
    held = X;
    poll_controllers();
    EXPECT_EQ(input.p1, 0xFF & ~0x10);
    held = Y;
    poll_controllers();
    EXPECT_EQ(input.p1, 0xFF & ~0x80);
    held = START;
    poll_controllers();
    EXPECT_EQ(input.system, 0x0E);
    EXPECT_EQ(input.p1, 0xFF);
    held = SELECT;
    poll_controllers();
    EXPECT_EQ(input.system, 0x0D);
}

TEST_F(Input, ShortReadIsNoButton) {
    platform_set_button_source(nullptr);  // no device opened in the test
    EXPECT_EQ(read_buttons(0), 0u);
}

TEST(InputState, ClearAndReset) {
    input_clear();
    EXPECT_EQ(input.system, 0xFF);
    input_reset();
    EXPECT_EQ(input.system, 0x0F);
    // Index and value are bit numbers: X, raw bit 14, goes to LA, logical bit 4. UP_LEFT, raw bit
    // 1, has -1 because a diagonal stands for two directions.
    EXPECT_EQ(button_map[14], 4);
    EXPECT_EQ(button_map[1], -1);
}

}  // namespace
