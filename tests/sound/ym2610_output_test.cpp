// The console's output stage: the chip's sum reaches the output through
// coupling capacitors, a high-pass that takes its DC off and leaves the tune.
#include "sound/ym2610_fixture.h"

using namespace ym2610_test;

namespace {

class OutputStageTest : public ChipTest {};

constexpr size_t SETTLED = YM2610_RATE / 4;  // the high-pass has long settled by then

std::vector<int16_t> part(const std::vector<int16_t>& s, size_t from, size_t to = SIZE_MAX) {
    return std::vector<int16_t>(s.begin() + static_cast<long>(from),
                                s.begin() + static_cast<long>(std::min(to, s.size())));
}

double mean(const std::vector<int16_t>& s) {
    double sum = 0;
    for (int16_t v : s) sum += v;
    return s.empty() ? 0 : sum / static_cast<double>(s.size());
}

// The magnitude at f of the signal less its mean: the chip's own output has a
// large DC that would otherwise leak into low frequencies.
double ac_magnitude(const std::vector<int16_t>& s, double f) {
    const double m = mean(s);
    std::vector<int16_t> ac;
    for (int16_t v : s) ac.push_back(static_cast<int16_t>(std::lround(v - m)));
    return magnitude_at(ac, f, YM2610_RATE);
}

void ssg_tone(int channel, int period, int volume) {
    write_a(static_cast<uint8_t>(2 * channel), static_cast<uint8_t>(period & 0xFF));
    write_a(static_cast<uint8_t>(2 * channel + 1), static_cast<uint8_t>(period >> 8));
    write_a(static_cast<uint8_t>(8 + channel), static_cast<uint8_t>(volume));
}

TEST_F(OutputStageTest, HeldSsgNoteSwingsAroundZeroAndSettlesWhenItEnds) {
    write_a(0x07, 0x3E);  // tone A only
    ssg_tone(0, 254, 15);
    const Stereo held = render_output(YM2610_RATE);
    const std::vector<int16_t> s = part(held.left, SETTLED);
    EXPECT_LT(std::abs(mean(s)), 0.01 * 21844) << "the chip's own output sits at 10,922";
    EXPECT_GT(*std::max_element(s.begin(), s.end()), 9000);
    EXPECT_LT(*std::min_element(s.begin(), s.end()), -9000);
    EXPECT_EQ(held.left, held.right);

    write_a(0x08, 0x00);
    const Stereo after = render_output(YM2610_RATE / 4);
    EXPECT_GT(peak(after.left), 5000) << "the coupling lets the step through at first";
    EXPECT_EQ(peak(part(after.left, YM2610_RATE * 3 / 20)), 0) << "and is at rest 0.15 s later";
}

TEST_F(OutputStageTest, TwoSsgChannelsAtFullVolumeStayBelowFullScale) {
    write_a(0x07, 0x3C);  // tones A and B
    ssg_tone(0, 254, 15);
    ssg_tone(1, 301, 15);
    const std::vector<int16_t> chip = part(render(YM2610_RATE).left, SETTLED);
    ym2610_power_on();
    write_a(0x07, 0x3C);
    ssg_tone(0, 254, 15);
    ssg_tone(1, 301, 15);
    const std::vector<int16_t> out = part(render_output(YM2610_RATE).left, SETTLED);
    EXPECT_GT(std::count(chip.begin(), chip.end(), int16_t{32767}), chip.size() / 5)
        << "the chip's own sum is one-sided and clips";
    EXPECT_LT(*std::max_element(out.begin(), out.end()), 32767);
    EXPECT_GT(*std::min_element(out.begin(), out.end()), -32768);
    EXPECT_GT(peak(out), 20000) << "as loud as before";
}

struct LevelCase {
    const char* name;
    double hertz;
    double low, high;  // the output's magnitude over the chip's
};

class OutputLevelTest : public ChipTest, public ::testing::WithParamInterface<LevelCase> {};

// FM and SSG together, their sum kept from clipping; the output stage passes
// what is heard and takes off only what lies below about 15 Hz.
void two_units() {
    fm_voice(1, 7, 0, {127, 127, 127, 10});
    fm_tone(1, 1038, 4);  // 440 Hz
    fm_key(1, 0xF0);
    write_a(0x07, 0x3C);
    ssg_tone(0, 4095, 13);  // 30.5 Hz, the SSG's lowest
    ssg_tone(1, 125, 10);   // 1 kHz
}

TEST_P(OutputLevelTest, OutputStagePassesTheTuneAndCutsBelowFifteenHertz) {
    const LevelCase c = GetParam();
    two_units();
    const double chip = ac_magnitude(part(render(YM2610_RATE + SETTLED).left, SETTLED), c.hertz);
    ym2610_power_on();
    two_units();
    const double out =
        ac_magnitude(part(render_output(YM2610_RATE + SETTLED).left, SETTLED), c.hertz);
    ASSERT_GT(chip, 100) << c.name;
    EXPECT_GT(out / chip, c.low) << c.name;
    EXPECT_LT(out / chip, c.high) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Units, OutputLevelTest,
    ::testing::Values(LevelCase{"Fm440", 1038 * 8.0 * (8e6 / 144) / 1048576, 0.99, 1.01},
                      LevelCase{"Ssg1000", 1000, 0.99, 1.01},
                      // 15 Hz first order: 0.90 at 30.5 Hz (10 Hz would give 0.95, 20 Hz 0.84)
                      LevelCase{"Ssg30", 2e6 / (16.0 * 4095), 0.87, 0.93}),
    [](const ::testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });

}  // namespace
