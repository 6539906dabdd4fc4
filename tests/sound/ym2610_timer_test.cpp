// Timers A and B of the YM2610 against the chip's real periods, run as the
// frame loop runs them: one timer_tick per scan line, 264 lines, 60 frames a second.
#include <cmath>
#include <ostream>

#include "sound/ym2610_fixture.h"
#include "sound/ym2610_internal.h"

using namespace ym2610_test;

namespace {

constexpr int LINES_PER_SECOND = 264 * 60;

class TimerTest : public ChipTest {};

void start_timer(int which, int value) {
    if (which == 0) {
        write_a(0x24, static_cast<uint8_t>(value >> 2));
        write_a(0x25, static_cast<uint8_t>(value & 3));
        write_a(0x27, 0x05);  // load and enable A
    } else {
        write_a(0x26, static_cast<uint8_t>(value));
        write_a(0x27, 0x0A);  // load and enable B
    }
}

// Runs the lines, acknowledging each overflow as a sound program does; returns
// the lines (from 1) on which each overflow was seen.
std::vector<int> run_lines(int which, int lines, int first_line = 1) {
    const uint8_t flag = static_cast<uint8_t>(1 << which);
    std::vector<int> seen;
    for (int line = first_line; line < first_line + lines; ++line) {
        timer_tick();
        if (ym2610_read(0) & flag) {
            seen.push_back(line);
            write_a(0x27, static_cast<uint8_t>(ym2610.mode | (which ? 0x20 : 0x10)));
        }
    }
    return seen;
}

// The real period in scan lines: timer A counts every 144 master clocks of
// 8 MHz, timer B every 2304.
double period_lines(int which, int value) {
    const double clocks = which == 0 ? 144.0 * (1024 - value) : 2304.0 * (256 - value);
    return clocks / 8e6 * LINES_PER_SECOND;
}

struct TimerCase {
    int which;
    int value;
};
void PrintTo(const TimerCase& c, std::ostream* os) {
    *os << "timer " << (c.which ? "B" : "A") << " value " << c.value;
}
class TimerPeriodTest : public ChipTest, public ::testing::WithParamInterface<TimerCase> {};

TEST_P(TimerPeriodTest, TenSecondsOfOverflowsLandOnTheirScanLines) {
    const TimerCase c = GetParam();
    start_timer(c.which, c.value);
    const int lines = LINES_PER_SECOND * 10;
    const std::vector<int> seen = run_lines(c.which, lines);
    const double p = period_lines(c.which, c.value);
    if (p < 1) {
        // Faster than a line: once on every line.
        EXPECT_EQ(seen.size(), static_cast<size_t>(lines));
    } else {
        EXPECT_EQ(seen.size(), static_cast<size_t>(std::floor(lines / p)));
        for (size_t k = 0; k < seen.size(); ++k) {
            const double real = (k + 1) * p;
            ASSERT_GE(seen[k], real - 1e-6) << "overflow " << k;
            ASSERT_LT(seen[k], real + 1) << "overflow " << k << ": more than a line late";
        }
    }
    // The interrupt line rose on each overflow and fell on each acknowledgement.
    ASSERT_EQ(irq_log().size(), 2 * seen.size());
    for (size_t i = 0; i < irq_log().size(); ++i) ASSERT_EQ(irq_log()[i], i % 2 ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Values, TimerPeriodTest,
                         ::testing::Values(TimerCase{0, 0}, TimerCase{0, 512}, TimerCase{0, 1000},
                                           TimerCase{0, 1023}, TimerCase{1, 0}, TimerCase{1, 200},
                                           TimerCase{1, 255}));

TEST_F(TimerTest, BothTimersRunTogether) {
    write_a(0x24, 0x80);  // A = 512
    write_a(0x25, 0x00);
    write_a(0x26, 0x80);  // B = 128
    write_a(0x27, 0x0F);
    std::array<int, 2> counts{0, 0};
    const int lines = LINES_PER_SECOND * 10;
    for (int line = 1; line <= lines; ++line) {
        timer_tick();
        const uint8_t status = ym2610_read(0);
        if (status & 1) counts[0] += 1;
        if (status & 2) counts[1] += 1;
        if (status) write_a(0x27, static_cast<uint8_t>(0x0F | (status << 4)));
    }
    EXPECT_EQ(counts[0], static_cast<int>(std::floor(lines / period_lines(0, 512))));
    EXPECT_EQ(counts[1], static_cast<int>(std::floor(lines / period_lines(1, 128))));
}

TEST_F(TimerTest, NewValueTakesEffectAtTheNextReload) {
    start_timer(0, 0);
    std::vector<int> seen = run_lines(0, 100);
    write_a(0x24, 1000 >> 2);
    write_a(0x25, 1000 & 3);
    const std::vector<int> later = run_lines(0, 300, 101);
    seen.insert(seen.end(), later.begin(), later.end());
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], static_cast<int>(std::ceil(period_lines(0, 0))));
    EXPECT_EQ(seen[1], static_cast<int>(std::ceil(period_lines(0, 0) + period_lines(0, 1000))));
}

TEST_F(TimerTest, WithoutItsEnableBitTimerAStillReloadsAndKeysChannel2) {
    fm_voice(2, 7, 0, {0, 0, 0, 0});
    write_a(0x24, 1000 >> 2);
    write_a(0x25, 1000 & 3);
    write_a(0x27, 0x81);  // CSM and load A, no flag
    run_lines(0, 6);
    EXPECT_EQ(ym2610.channels[2].operators[0].key, 0u);
    run_lines(0, 1, 7);
    for (const FmOperator& op : ym2610.channels[2].operators) {
        EXPECT_EQ(op.key, 1u);
        EXPECT_EQ(op.state, ENV_ATTACK);
    }
    run_lines(0, 200, 8);
    EXPECT_EQ(ym2610_read(0), 0);
    EXPECT_TRUE(irq_log().empty());
    EXPECT_NE(timer_scheduler.timer_expiry[0], 0u) << "still running";
}

TEST_F(TimerTest, StoppedTimerStaysQuietAndStartsAgainAfterAMachineReset) {
    start_timer(1, 255);
    EXPECT_FALSE(run_lines(1, 100).empty());
    write_a(0x27, 0x38);  // clear, enable only: B stops
    EXPECT_TRUE(run_lines(1, 2000).empty());
    start_timer(1, 255);
    EXPECT_FALSE(run_lines(1, 100).empty());

    // The machine reset drops the schedule; the restarted sound program's
    // start must take.
    timer_clock_reset();
    start_timer(1, 200);
    const std::vector<int> seen = run_lines(1, LINES_PER_SECOND);
    EXPECT_EQ(seen.size(),
              static_cast<size_t>(std::floor(LINES_PER_SECOND / period_lines(1, 200))));
}

}  // namespace
