/*
 * Drives the video registers at 0x3C0000 through lspc_write and lspc_read and checks the effect on
 * the global lspc state and on vram. The fixture resets both before each test and selects render
 * mode 2, the frame mode; tests of the other behaviour switch to mode 0 themselves. Data goes to
 * VRAM through a pointer, so the address register has to be written before the data register.
 */
#include "video/lspc.h"

#include <gtest/gtest.h>

#include "machine/frame_loop.h"
#include "common/machine_values.h"

namespace {

// Byte address -> word address; keep masks as the address map forms them.
constexpr uint32_t reg(uint32_t byte_address) {
    // Both bytes of a word give the same result, so only the mask passed along tells an even from
    // an odd byte access.
    return byte_address >> 1;
}
// Set bits mark what a write leaves alone: EVEN_BYTE keeps the low byte and replaces the high one.
constexpr uint16_t WORD = 0, EVEN_BYTE = 0x00FF, ODD_BYTE = 0xFF00;

class Lspc : public ::testing::Test {
protected:
    void SetUp() override {
        lspc = LspcState{};
        vram.fill(0);
        render_mode = 2;
        frame_loop_line = 1;
    }
};

TEST_F(Lspc, PointerAdvanceWrapsWithinItsHalf) {
    // Bit 15 of the pointer survives the addition: 0x7FFF + 1 gives 0x0000, not 0x8000. A modulo
    // of 0x8000 therefore does not move it at all.
    struct Case {
        uint16_t start, modulo, written_at, after;
    } cases[] = {
        {0x7FFF, 1, 0x7FFF, 0x0000},
        {0xFFFF, 1, 0xFFFF, 0x8000},
        {0x1234, 0x8000, 0x1234, 0x1234},
        {0x8100, 0x20, 0x8100, 0x8120},
    };
    for (const auto& c : cases) {
        lspc_write(reg(0x3C0000), c.start, WORD);
        lspc_write(reg(0x3C0004), c.modulo, WORD);
        lspc_write(reg(0x3C0002), 0xBEEF, WORD);
        EXPECT_EQ(vram[c.written_at], 0xBEEF) << std::hex << c.start;
        EXPECT_EQ(lspc.vram_address, c.after) << std::hex << c.start;
        vram[c.written_at] = 0;
    }
}

TEST_F(Lspc, ByteWriteToDataMergesAndAdvances) {
    lspc_write(reg(0x3C0000), 0x0100, WORD);
    vram[0x0100] = 0xAB00 | 0x34;
    // A byte write advances the pointer like a word write. The modulo is not set here, so the step
    // to 0x0101 also relies on its reset value of 1.
    lspc_write(reg(0x3C0003), 0x0012, ODD_BYTE);
    EXPECT_EQ(vram[0x0100], 0xAB12);
    EXPECT_EQ(lspc.vram_address, 0x0101);
    lspc_write(reg(0x3C0000), 0x0100, WORD);
    lspc_write(reg(0x3C0002), 0xCD00, EVEN_BYTE);
    EXPECT_EQ(vram[0x0100], 0xCD12);
    EXPECT_EQ(lspc.vram_address, 0x0101);
}

TEST_F(Lspc, RegistersRepeatThroughTheWindow) {
    lspc_write(reg(0x3C0010), 0x0200, WORD);  // address register, second copy
    lspc_write(reg(0x3C0012), 0x5555, WORD);
    EXPECT_EQ(vram[0x0200], 0x5555);
    // The data write moved the pointer on to 0x0201, so it is set back before reading.
    lspc_write(reg(0x3C0000), 0x0200, WORD);
    // Reads repeat every 8 bytes: 0x3C0008 reads like 0x3C0000.
    EXPECT_EQ(lspc_read(reg(0x3C0008), WORD), 0x5555);
    EXPECT_EQ(lspc_read(reg(0x3C0002), WORD), 0x5555);
    EXPECT_EQ(lspc.vram_address, 0x0200) << "reading does not advance";
    lspc_write(reg(0x3C0004), 0x0042, WORD);
    EXPECT_EQ(lspc_read(reg(0x3C000C), WORD), 0x0042);
}

TEST_F(Lspc, ControlByteWriteSetsOneByteAndClearsTheOther) {
    lspc_write(reg(0x3C0006), 0x0718, WORD);
    EXPECT_EQ(lspc.anim_speed, 0x07);
    EXPECT_EQ(lspc.irq_control, 0x18);
    lspc_write(reg(0x3C0006), 0x2000, EVEN_BYTE);
    EXPECT_EQ(lspc.anim_speed, 0x20);
    EXPECT_EQ(lspc.irq_control, 0);
}

TEST_F(Lspc, CounterReadInFrameMode) {
    lspc.anim_counter = 0x0D;
    struct Case {
        int line;
        uint16_t counter;
    } cases[] = {{20, 0xFC}, {1, 0x1F1}, {15, 0x1FF}, {16, 0xF8}, {263, 0x1EF}, {264, 0x1F0}};
    for (const auto& c : cases) {
        frame_loop_line = c.line;
        lspc.counter_read = 0;
        EXPECT_EQ(lspc_read(reg(0x3C0006), WORD), (c.counter << 7) | 5) << "line " << c.line;
        EXPECT_EQ(lspc.counter_read, 1);
    }
    EXPECT_EQ(lspc_read(reg(0x3C0007), ODD_BYTE), 0xFF);
    EXPECT_EQ(lspc_read(reg(0x3C000E), WORD) >> 7, 0x1F0) << "0x3C000E reads like 0x3C0006";
}

TEST_F(Lspc, CounterReadInLineModeReturnsStoredCounter) {
    render_mode = 0;
    frame_loop_line = 20;
    lspc.line_counter = 0x123;
    lspc.anim_counter = 2;
    EXPECT_EQ(lspc_read(reg(0x3C0006), WORD), (0x123 << 7) | 2);
}

TEST_F(Lspc, TimerReloadOnlyOutsideFrameMode) {
    lspc_write(reg(0x3C0008), 0x0001, WORD);
    lspc_write(reg(0x3C000A), 0x2345, WORD);
    EXPECT_EQ(lspc.timer_reload, 0u) << "ignored in frame mode";

    render_mode = 0;
    lspc.current_line = 10;
    lspc_write(reg(0x3C0008), 0x0001, WORD);
    lspc_write(reg(0x3C000A), 0x2345, WORD);
    EXPECT_EQ(lspc.timer_reload, 0x00012345u);
    EXPECT_EQ(lspc.timer_target_line, 1000) << "no reload while bit 5 is clear";

    lspc_write(reg(0x3C0006), 0x0020, WORD);
    // The target is current_line + (timer_reload + 59) / 384, rounded down. Once the high half is
    // cleared below, 1093 + 59 is exactly three lines; without the 59 it would be two.
    lspc_write(reg(0x3C000A), 384 * 3 - 59, WORD);
    EXPECT_EQ(lspc.timer_reload, 0x00010000u + 384 * 3 - 59);
    EXPECT_EQ(lspc.timer_target_line, 10 + (0x10000 + 384 * 3) / 384);
    lspc_write(reg(0x3C0008), 0, WORD);
    EXPECT_EQ(lspc.timer_target_line, 10 + 3);
}

TEST_F(Lspc, AcknowledgeClearsOnlyTheNamedFlags) {
    lspc.vblank_pending = lspc.timer_pending = 1;
    lspc_write(reg(0x3C000C), 0x0004, WORD);
    EXPECT_EQ(lspc.vblank_pending, 0);
    EXPECT_EQ(lspc.timer_pending, 1);
    lspc.vblank_pending = 1;
    // Holds both flag bits, but in the high byte.
    lspc_write(reg(0x3C000C), 0x0600, EVEN_BYTE);
    EXPECT_EQ(lspc.vblank_pending, 1) << "byte write at the even address is ignored";
    EXPECT_EQ(lspc.timer_pending, 1);
    lspc_write(reg(0x3C000D), 0x0002, ODD_BYTE);
    EXPECT_EQ(lspc.timer_pending, 0);
    EXPECT_EQ(lspc.vblank_pending, 1);
}

}  // namespace
