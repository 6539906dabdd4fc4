// The YM2610's SSG: tone pitch, levels, noise and the envelope shapes.
#include <ostream>

#include "sound/ym2610_fixture.h"
#include "sound/ym2610_internal.h"

using namespace ym2610_test;

namespace {

class SsgTest : public ChipTest {};

struct ToneCase {
    int channel;
    int period;
};
void PrintTo(const ToneCase& c, std::ostream* os) {
    *os << "channel " << c.channel << " period " << c.period;
}
class SsgToneTest : public ChipTest, public ::testing::WithParamInterface<ToneCase> {};

TEST_P(SsgToneTest, ToneIsTwoMegahertzOverSixteenPeriods) {
    const ToneCase c = GetParam();
    write_a(static_cast<uint8_t>(2 * c.channel), static_cast<uint8_t>(c.period & 0xFF));
    write_a(static_cast<uint8_t>(2 * c.channel + 1), static_cast<uint8_t>(c.period >> 8));
    write_a(0x07, static_cast<uint8_t>(0x3F & ~(1 << c.channel)));  // this tone only
    write_a(static_cast<uint8_t>(8 + c.channel), 0x0F);
    const Stereo s = render(44100);
    const double expected = 2e6 / (16.0 * c.period);
    EXPECT_NEAR(measured_frequency(s.left, YM2610_RATE), expected, expected * 0.005);
    EXPECT_EQ(s.left, s.right) << "the SSG is mono";
    EXPECT_EQ(*std::max_element(s.left.begin(), s.left.end()), 21844) << "high: a third, doubled";
    EXPECT_EQ(*std::min_element(s.left.begin(), s.left.end()), 0);
}

INSTANTIATE_TEST_SUITE_P(Periods, SsgToneTest,
                         ::testing::Values(ToneCase{0, 254}, ToneCase{1, 1000}, ToneCase{2, 64},
                                           ToneCase{0, 0xFFF}, ToneCase{1, 100}, ToneCase{2, 333}));

TEST_F(SsgTest, LoneChannelAlwaysOnGivesAThirdOfFullScale) {
    write_a(0x07, 0x3F);  // tone and noise off: held high
    write_a(0x08, 0x0F);
    const Stereo s = render(1000);
    for (size_t i = 0; i < s.left.size(); ++i) {
        ASSERT_EQ(s.left[i], 2 * 10922) << i;
        ASSERT_EQ(s.right[i], 2 * 10922) << i;
    }
    // All three at full level: 32767, doubled, clipped.
    write_a(0x09, 0x0F);
    write_a(0x0A, 0x0F);
    const Stereo all = render(100);
    EXPECT_EQ(*std::min_element(all.left.begin(), all.left.end()), 32767);
}

TEST_F(SsgTest, NoiseGatesTheChannel) {
    write_a(0x06, 0x10);
    write_a(0x07, 0x37);  // noise on channel A only
    write_a(0x08, 0x0F);
    const Stereo s = render(22050);
    double mean = 0;
    for (int16_t v : s.left) mean += v;
    mean /= static_cast<double>(s.left.size());
    EXPECT_GT(mean, 0.35 * 21844);
    EXPECT_LT(mean, 0.65 * 21844);
    EXPECT_GT(std::count(s.left.begin(), s.left.end(), int16_t{0}), 1000);
    EXPECT_GT(std::count(s.left.begin(), s.left.end(), int16_t{21844}), 1000);
    write_a(0x07, 0x3F);
    const Stereo quiet = render(1000);
    EXPECT_EQ(std::count(quiet.left.begin(), quiet.left.end(), int16_t{21844}), 1000);
}

// Shifts of the noise generator in one second of output: rendered a frame at
// a time, each frame's new state found by stepping the 17-bit generator on
// from the last one (a frame holds at most 6 shifts).
int noise_shifts_in_a_second() {
    int shifts = 0;
    int32_t last = ym2610.ssg.noise_shift;
    std::vector<int16_t> frame(2);
    for (int i = 0; i < YM2610_RATE; ++i) {
        ym2610_update(frame.data(), 1);
        int32_t g = last;
        int k = 0;
        while (g != ym2610.ssg.noise_shift && k < 16) {
            if (g & 1) g ^= 0x24000;
            g >>= 1;
            ++k;
        }
        EXPECT_EQ(g, ym2610.ssg.noise_shift) << "not the generator's next states, frame " << i;
        if (g != ym2610.ssg.noise_shift) return -1;
        shifts += k;
        last = g;
    }
    return shifts;
}

class SsgNoiseRateTest : public ChipTest, public ::testing::WithParamInterface<int> {};

TEST_P(SsgNoiseRateTest, NoiseShiftsAtTwoMegahertzOverSixteenPeriods) {
    const int np = GetParam();
    write_a(0x06, static_cast<uint8_t>(np));
    write_a(0x07, 0x37);  // noise on channel A
    write_a(0x08, 0x0F);
    const double expected = 2e6 / (16.0 * std::max(np, 1));  // period 0 plays as 1
    EXPECT_NEAR(noise_shifts_in_a_second(), expected, expected * 0.01) << "NP " << np;
}

INSTANTIATE_TEST_SUITE_P(Periods, SsgNoiseRateTest, ::testing::Values(31, 26, 16, 5, 1, 0));

// The levels an envelope shape goes through, from the chip's shape bits: each
// cycle is 32 steps up or down; continue, attack, alternate and hold.
std::vector<int> expected_levels(int shape, int cycles) {
    const bool cont = shape & 8, hold = (shape & 1) || !cont;
    bool up = shape & 4;
    const bool alternate = cont ? (shape & 2) : up;
    std::vector<int> levels;
    for (int c = 0; c < cycles; ++c) {
        for (int k = 0; k < 32; ++k) levels.push_back(up ? k : 31 - k);
        if (hold) {
            levels.push_back((up != alternate) ? 31 : 0);
            break;
        }
        if (alternate) up = !up;
    }
    // Runs of the same level count once.
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    return levels;
}

class SsgEnvelopeTest : public ChipTest, public ::testing::WithParamInterface<int> {};

TEST_P(SsgEnvelopeTest, ShapeFollowsItsBits) {
    const int shape = GetParam();
    write_a(0x07, 0x3F);
    write_a(0x08, 0x10);  // channel A follows the envelope
    write_a(0x0B, 0x00);
    write_a(0x0C, 0x01);  // period 256: one step every 4 x 256 us
    write_a(0x0D, static_cast<uint8_t>(shape));
    // Three cycles of 32 steps of 1.024 ms each.
    const Stereo s = render(static_cast<int>(3 * 32 * 1.024e-3 * YM2610_RATE) - 40);
    std::vector<int> seen;
    std::vector<int> run_lengths;
    for (int16_t v : s.left) {
        int level = -1;
        for (int l = 0; l < 32; ++l)
            if (v == static_cast<int>(ym2610.ssg.volume_table[l] * 32768u / 98304) * 2) level = l;
        ASSERT_GE(level, 0) << "a level of the volume table";
        if (seen.empty() || seen.back() != level) {
            seen.push_back(level);
            run_lengths.push_back(0);
        }
        run_lengths.back() += 1;
    }
    const std::vector<int> expected = expected_levels(shape, 3);
    ASSERT_LE(seen.size(), expected.size());
    EXPECT_TRUE(std::equal(seen.begin(), seen.end(), expected.begin())) << "shape " << shape;
    EXPECT_GE(seen.size() + 2, std::min<size_t>(expected.size(), 3 * 31)) << "shape " << shape;
    // Each step lasts 1.024 ms, 22.6 frames (the first and last runs are cut,
    // and a level repeated at a turn runs twice as long).
    for (size_t i = 1; i + 1 < run_lengths.size(); ++i) {
        EXPECT_GE(run_lengths[i], 22) << "shape " << shape << " run " << i;
        const bool turn = seen[i] == 0 || seen[i] == 31;
        EXPECT_LE(run_lengths[i], turn ? 46 : 23) << "shape " << shape << " run " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(AllShapes, SsgEnvelopeTest, ::testing::Range(0, 16));

TEST_F(SsgTest, RegistersReadBackThroughPort1) {
    write_a(0x07, 0x2A);
    write_a(0x01, 0xFF);  // coarse tone keeps 4 bits
    ym2610_write(0, 0x07);
    EXPECT_EQ(ym2610_read(1), 0x2A);
    ym2610_write(0, 0x01);
    EXPECT_EQ(ym2610_read(1), 0x0F);
    ym2610_write(0, 0x0E);
    EXPECT_EQ(ym2610_read(1), 0);
    ym2610_write(0, 0xFF);
    EXPECT_EQ(ym2610_read(1), 1);
}

}  // namespace
