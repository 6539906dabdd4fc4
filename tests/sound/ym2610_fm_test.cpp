// The YM2610's FM section, heard through the rendered output.
#include <ostream>
#include <set>
#include <utility>

#include "sound/ym2610_fixture.h"
#include "sound/ym2610_internal.h"

using namespace ym2610_test;

namespace {

// Plays voices on the FM channels and measures pitch, peak level and harmonics in the rendered
// sound, looking into the ym2610 record where sound alone cannot tell. A typical test loads a
// voice with fm_voice, overrides single registers, sets the tone, keys the channel and then
// renders. That order matters, since fm_voice rewrites the operator registers as well as the
// algorithm, feedback and pan. Most pitch checks render 22050 frames, one second, and allow half a
// percent. Loops that compare settings power the chip on for each pass, so that phases and
// envelopes start alike.
constexpr double RATE = YM2610_RATE;
// Total level 127 mutes an operator, so with algorithm 7, where all four are carriers, a single
// operator is left to be heard.
constexpr std::array<uint8_t, 4> ONLY_OP4{127, 127, 127, 0};  // slot 3 is operator 4
constexpr std::array<uint8_t, 4> ONLY_OP1{0, 127, 127, 127};

class FmTest : public ChipTest {};

struct PitchCase {
    int channel;
    uint16_t fnum;
    int block;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PitchCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const PitchCase& c, std::ostream* os) {
    *os << "channel " << c.channel << " fnum " << c.fnum << " block " << c.block;
}

class FmPitchTest : public ChipTest, public ::testing::WithParamInterface<PitchCase> {};

TEST_P(FmPitchTest, ToneIsFnumTimesBlockOverTheNativeRate) {
    const PitchCase c = GetParam();
    fm_voice(c.channel, 7, 0, ONLY_OP4);
    fm_tone(c.channel, c.fnum, c.block);
    fm_key(c.channel, 0xF0);
    const Stereo s = render(22050);
    // For F-number 617 and block 4 this is 617 * 8 * 55555.6 / 1048576, about 261.5 Hz.
    const double expected = c.fnum * std::ldexp(1.0, c.block - 1) * (8e6 / 144) / 1048576;
    const double f = measured_frequency(s.left, RATE);
    EXPECT_NEAR(f, expected, expected * 0.005) << "fnum " << c.fnum << " block " << c.block;
    EXPECT_NEAR(measured_frequency(s.right, RATE), expected, expected * 0.005);
}

INSTANTIATE_TEST_SUITE_P(Channels, FmPitchTest,
                         ::testing::Values(PitchCase{1, 617, 4}, PitchCase{2, 1000, 2},
                                           PitchCase{4, 1200, 6}, PitchCase{5, 700, 5},
                                           PitchCase{1, 1800, 3}, PitchCase{2, 400, 7}));

TEST_F(FmTest, MultipleScalesThePitch) {
    // MUL 0 is half of MUL 1; MUL 3 three times.
    for (auto [mul, factor] : {std::pair{0, 0.5}, std::pair{3, 3.0}}) {
        ym2610_power_on();
        fm_voice(1, 7, 0, ONLY_OP4);
        // Must follow fm_voice, which writes MUL 1 to this same register. The base of 339.1 Hz
        // should become 169.5 Hz for MUL 0 and 1017.3 Hz for MUL 3.
        write_op(1, 3, 0x30, static_cast<uint8_t>(mul));
        fm_tone(1, 800, 4);
        fm_key(1, 0xF0);
        const double base = 800 * 8 * (8e6 / 144) / 1048576;
        EXPECT_NEAR(measured_frequency(render(22050).left, RATE), base * factor,
                    base * factor * 0.005)
            << "MUL " << mul;
    }
}

TEST_F(FmTest, ChannelsZeroAndThreeAreSilent) {
    for (int ch : {0, 3, 1}) {
        ym2610_power_on();
        fm_voice(ch, 7, 0, {0, 0, 0, 0});
        fm_tone(ch, 1000, 4);
        fm_key(ch, 0xF0);
        const Stereo s = render(2000);
        if (ch == 1) {
            EXPECT_GT(peak(s.left), 10000) << "the same voice on channel 1 sounds";
        } else {
            EXPECT_EQ(peak(s.left), 0) << "channel " << ch;
            EXPECT_EQ(peak(s.right), 0) << "channel " << ch;
            // Tells a channel that is left out of the mix from one whose key-on was ignored: the
            // envelope side still responds.
            EXPECT_EQ(ym2610.channels[ch].operators[3].key, 1u) << "the key-on is taken";
        }
    }
}

// Which operators (1..4) are heard alone, and which modulate which, per algorithm.
struct AlgorithmCase {
    int algorithm;
    std::set<int> carriers;
    // Holds only direct links into a carrier. Algorithm 0 chains 1, 2, 3 and 4 but lists just {3,
    // 4}, because the test sounds two operators at a time: with 2 and 3 muted, operator 1 cannot
    // reach operator 4.
    std::set<std::pair<int, int>> modulates;  // (modulator, carrier)
};
void PrintTo(const AlgorithmCase& c, std::ostream* os) {
    *os << "algorithm " << c.algorithm;
}

// Indexed by operator number from 1, with entry 0 as filler. Operators 2 and 3 swap places in the
// register layout, lying in slots 2 and 1.
constexpr std::array<int, 5> slot_of_operator{-1, 0, 2, 1, 3};

// Renders channel 1 with just the listed operators at full level. The power-on restarts the
// phases, so that renders with different sets line up sample by sample and can be subtracted.
// Operator 4 keeps MUL 1.
Stereo render_operators(int algorithm, std::set<int> on) {
    ym2610_power_on();
    std::array<uint8_t, 4> tl{127, 127, 127, 127};
    for (int op : on) tl[slot_of_operator[op]] = 0;
    fm_voice(1, algorithm, 0, tl);
    // Modulators at other pitches, so that a modulated carrier clearly changes.
    write_op(1, slot_of_operator[1], 0x30, 0x02);
    write_op(1, slot_of_operator[2], 0x30, 0x03);
    write_op(1, slot_of_operator[3], 0x30, 0x05);
    fm_tone(1, 900, 4);
    fm_key(1, 0xF0);
    return render(1500);
}

class FmAlgorithmTest : public ChipTest, public ::testing::WithParamInterface<AlgorithmCase> {};

TEST_P(FmAlgorithmTest, CarriersAndModulatorsFollowTheAlgorithm) {
    const AlgorithmCase& c = GetParam();
    std::array<Stereo, 5> alone;
    for (int op = 1; op <= 4; ++op) {
        alone[op] = render_operators(c.algorithm, {op});
        if (c.carriers.count(op))
            EXPECT_GT(peak(alone[op].left), 5000) << "operator " << op << " is heard";
        else
            EXPECT_EQ(peak(alone[op].left), 0) << "operator " << op << " is a modulator";
    }
    for (int m = 1; m <= 4; ++m) {
        for (int carrier : c.carriers) {
            if (m == carrier) continue;
            const Stereo both = render_operators(c.algorithm, {m, carrier});
            int worst = 0;
            // Operators that merely add leave almost nothing once their solo renders are
            // subtracted, so a tolerance of 2 covers rounding. Modulation bends the carrier's
            // waveform and leaves a large remainder. Two carriers peak at 2 * 8168 = 16336, well
            // short of clipping, which would also spoil the sum.
            for (size_t i = 0; i < both.left.size(); ++i)
                worst = std::max(
                    worst, std::abs(both.left[i] - alone[m].left[i] - alone[carrier].left[i]));
            if (c.modulates.count({m, carrier}))
                EXPECT_GT(worst, 2000) << m << " modulates " << carrier;
            else
                EXPECT_LE(worst, 2) << m << " and " << carrier << " just add";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, FmAlgorithmTest,
                         ::testing::Values(AlgorithmCase{0, {4}, {{3, 4}}},
                                           AlgorithmCase{1, {4}, {{3, 4}}},
                                           AlgorithmCase{2, {4}, {{1, 4}, {3, 4}}},
                                           AlgorithmCase{3, {4}, {{2, 4}, {3, 4}}},
                                           AlgorithmCase{4, {2, 4}, {{1, 2}, {3, 4}}},
                                           AlgorithmCase{5, {2, 3, 4}, {{1, 2}, {1, 3}, {1, 4}}},
                                           AlgorithmCase{6, {2, 3, 4}, {{1, 2}}},
                                           AlgorithmCase{7, {1, 2, 3, 4}, {}}));

TEST_F(FmTest, FeedbackAddsHarmonicsAtTheSamePitch) {
    const double f0 = 1000 * 8 * (8e6 / 144) / 1048576;  // 423.9 Hz
    // Below any possible ratio, so the first pass, without feedback, meets the strictly rising
    // check further down.
    double previous = -1;
    for (int fb : {0, 2, 4}) {
        ym2610_power_on();
        fm_voice(1, 7, fb, ONLY_OP1);
        fm_tone(1, 1000, 4);
        fm_key(1, 0xF0);
        const Stereo s = render(22050);
        EXPECT_NEAR(measured_frequency(s.left, RATE), f0, f0 * 0.005) << "FB " << fb;
        double harmonics = 0;
        for (int h = 2; h <= 6; ++h) harmonics += magnitude_at(s.left, h * f0, RATE);
        const double ratio = harmonics / magnitude_at(s.left, f0, RATE);
        if (fb == 0) {
            // Not zero, because one second holds about 423.9 cycles, not a whole number, and even
            // a pure sine then leaks a little into the other frequencies.
            EXPECT_LT(ratio, 0.01) << "a pure sine";
        }
        EXPECT_GT(ratio, previous) << "FB " << fb;
        previous = ratio;
    }
    EXPECT_GT(previous, 0.5);
}

TEST_F(FmTest, EnvelopeGoesThroughItsStates) {
    fm_voice(1, 7, 0, ONLY_OP4);
    // A reference into the live record, so its state and attenuation change with each render and
    // key write below.
    FmOperator& op = ym2610.channels[1].operators[3];
    write_op(1, 3, 0x50, 0x0C);  // AR 12
    write_op(1, 3, 0x60, 0x0C);  // DR 12
    write_op(1, 3, 0x70, 0x04);  // SR 4
    write_op(1, 3, 0x80, 0x47);  // SL 4 (attenuation 128), RR 7
    fm_tone(1, 1000, 4);
    EXPECT_EQ(op.state, ENV_OFF);
    fm_key(1, 0xF0);
    EXPECT_EQ(op.state, ENV_ATTACK);

    std::vector<uint8_t> states{ENV_ATTACK};
    std::vector<int> levels{op.attenuation};
    std::vector<int> peaks;
    for (int i = 0; i < 2000 && op.state != ENV_OFF; ++i) {
        // The release starts after 1000 passes of 32 frames, about 1.45 seconds. Attack and decay
        // must be over by then, or the sustain state would be missing from the list.
        if (i == 1000) fm_key(1, 0x00);
        const int before = op.attenuation;
        const uint8_t state_before = op.state;
        const Stereo s = render(32);
        // Compares with the last state recorded, not with state_before. The key-off above switches
        // to release before state_before is read, so that comparison would miss the change.
        if (states.back() != op.state) {
            states.push_back(op.state);
            levels.push_back(op.attenuation);
        } else if (state_before == op.state) {
            // Attack only ever lowers the attenuation, the others only raise it.
            if (op.state == ENV_ATTACK)
                EXPECT_LE(op.attenuation, before);
            else
                EXPECT_GE(op.attenuation, before) << "state " << int(op.state);
        }
        peaks.push_back(peak(s.left));
    }
    EXPECT_EQ(states,
              (std::vector<uint8_t>{ENV_ATTACK, ENV_DECAY, ENV_SUSTAIN, ENV_RELEASE, ENV_OFF}));
    EXPECT_LE(levels[1], 2) << "decay starts at full level";
    EXPECT_EQ(levels[2], 128) << "sustain starts at the sustain level";
    EXPECT_EQ(op.attenuation, 1023);
    EXPECT_EQ(peaks.back(), 0) << "silent once off";
    EXPECT_GT(*std::max_element(peaks.begin(), peaks.end()), 8000);
}

TEST_F(FmTest, TotalLevel127IsSilentEvenWithAnInvertedSsgEnvelope) {
    fm_voice(1, 7, 0, {127, 127, 127, 127});
    // Inversion turns a falling envelope into a rising one, so the envelope cannot be relied on
    // for silence here; the total level has to provide it. All four slots are set because
    // algorithm 7 lets each be heard.
    for (int slot = 0; slot < 4; ++slot) write_op(1, slot, 0x90, 0x0C);  // attack bit: inverted
    fm_tone(1, 1000, 4);
    fm_key(1, 0xF0);
    EXPECT_EQ(peak(render(5000).left), 0);
}

TEST_F(FmTest, NewKeyScalingAppliesTheAttackRateWrittenWithIt) {
    // A low note: key code 0, so the key-scale value stays 0 whatever KS is.
    fm_voice(1, 7, 0, ONLY_OP4);
    fm_tone(1, 100, 0);
    // Clears the attack rate of 31 that fm_voice wrote. Otherwise the operator would attack at
    // once even if the next write had no effect.
    write_op(1, 3, 0x50, 0x00);       // AR 0: never attacks
    write_op(1, 3, 0x50, 0x40 | 31);  // KS 1 and AR 31 together
    fm_key(1, 0xF0);
    render(10);
    EXPECT_EQ(ym2610.channels[1].operators[3].attenuation, 0) << "AR 31 attacks at once";
}

TEST_F(FmTest, KeyRegisterWithChannelBitsThreeIsIgnored) {
    fm_voice(1, 7, 0, ONLY_OP4);
    for (uint8_t v : {0xF3, 0xF7}) write_a(0x28, v);
    for (const FmChannel& c : ym2610.channels)
        for (const FmOperator& op : c.operators) EXPECT_EQ(op.key, 0u);
    // Key bits select slots 0, 2, 1, 3.
    fm_key(1, 0x20);
    // 0x20 is bit 5, the second key bit, which belongs to slot 2 and not slot 1.
    EXPECT_EQ(ym2610.channels[1].operators[2].key, 1u);
    EXPECT_EQ(ym2610.channels[1].operators[1].key, 0u);
}

TEST_F(FmTest, PanBitsRouteTheChannel) {
    fm_voice(2, 7, 0, ONLY_OP4);
    // The pan has to be written after fm_voice, which ends by opening both sides.
    write_fm(2, 0xB4, 0x80);  // left only
    fm_voice(4, 7, 0, ONLY_OP4);
    write_fm(4, 0xB4, 0x40);  // right only
    fm_tone(2, 1000, 4);
    fm_tone(4, 1300, 4);
    fm_key(2, 0xF0);
    fm_key(4, 0xF0);
    const Stereo s = render(22050);
    const double f2 = 1000 * 8 * (8e6 / 144) / 1048576, f4 = 1300 * 8 * (8e6 / 144) / 1048576;
    EXPECT_NEAR(measured_frequency(s.left, RATE), f2, f2 * 0.005);
    EXPECT_NEAR(measured_frequency(s.right, RATE), f4, f4 * 0.005);
}

TEST_F(FmTest, LfoVibratoSwingsAroundTheNote) {
    fm_voice(1, 7, 0, ONLY_OP4);
    write_fm(1, 0xB4, 0xC7);  // PMS 7
    write_a(0x22, 0x08);      // LFO on, slowest (about 4 Hz)
    fm_tone(1, 1000, 5);
    fm_key(1, 0xF0);
    const Stereo s = render(22050);
    const double f0 = 1000 * 16 * (8e6 / 144) / 1048576;
    // Windows of 25 ms: the pitch swings by up to 93/2000 of the note both ways.
    double low = 1e9, high = 0;
    // A window holds about 21 cycles of the 848 Hz note, enough to measure, yet spans only a tenth
    // of the LFO's swing of about 250 ms, so the extremes are not averaged away.
    for (size_t at = 0; at + 551 <= s.left.size(); at += 551) {
        const std::vector<int16_t> w(s.left.begin() + at, s.left.begin() + at + 551);
        const double f = measured_frequency(w, RATE);
        low = std::min(low, f);
        high = std::max(high, f);
    }
    // The upper F-number bits select the offset: 1000 >> 4 is 62, binary 0111110, which adds 3 + 6
    // + 12 + 24 + 48 = 93. Over 2 * 1000 that is 4.65 percent, so the crest must fall between 3
    // and 6 percent.
    EXPECT_GT(high, f0 * 1.03);
    EXPECT_LT(high, f0 * 1.06);
    EXPECT_LT(low, f0 * 0.97);
    EXPECT_GT(low, f0 * 0.94);
    EXPECT_NEAR(measured_frequency(s.left, RATE), f0, f0 * 0.005);
}

TEST_F(FmTest, OutputStageDoublesAndClips) {
    // Four channels of four carriers at full level sum far beyond 16 bits.
    for (int ch : {1, 2, 4, 5}) {
        // Equal tones keyed together stay in phase, so the sixteen carriers add up to about 16 *
        // 8168 = 130688, enough to reach both limits.
        fm_voice(ch, 7, 0, {0, 0, 0, 0});
        fm_tone(ch, 1000, 4);
        fm_key(ch, 0xF0);
    }
    const Stereo s = render(5000);
    EXPECT_EQ(*std::min_element(s.left.begin(), s.left.end()), -32768);
    EXPECT_EQ(*std::max_element(s.left.begin(), s.left.end()), 32767);
    // One operator alone: its output shifted right once, then doubled.
    ym2610_power_on();
    fm_voice(1, 7, 0, ONLY_OP4);
    fm_tone(1, 1000, 4);
    fm_key(1, 0xF0);
    // The shift drops the low bit before doubling, but 8168 is even, so the table's top value
    // comes through whole.
    EXPECT_EQ(peak(render(5000).left), 8168 / 2 * 2);
}

}  // namespace

namespace {

double fm_pitch(uint16_t fnum, int block) {
    return fnum * std::ldexp(1.0, block - 1) * (8e6 / 144) / 1048576;
}

// Peak of each 25 ms window.
std::vector<int> window_peaks(const std::vector<int16_t>& s) {
    std::vector<int> peaks;
    // A tail shorter than a window is dropped: 22050 frames give 40 windows and leave 10 frames
    // out.
    for (size_t at = 0; at + 551 <= s.size(); at += 551)
        peaks.push_back(peak(std::vector<int16_t>(s.begin() + at, s.begin() + at + 551)));
    return peaks;
}

TEST_F(FmTest, LfoTremoloSwingsTheLevelOfAmOperatorsOnly) {
    for (bool am_on : {true, false}) {
        ym2610_power_on();
        fm_voice(1, 7, 0, ONLY_OP4);
        // The channel's AMS stays at 3 in both passes, so the operator's own AM bit is what makes
        // the difference.
        write_op(1, 3, 0x60, am_on ? 0x80 : 0x00);  // AM on operator 4, DR 0
        write_fm(1, 0xB4, 0xF0);                    // AMS 3: up to 126 steps of 3/32 dB
        write_a(0x22, 0x08);                        // LFO on, about 4 Hz
        fm_tone(1, 1000, 5);
        fm_key(1, 0xF0);
        const std::vector<int> peaks = window_peaks(render(22050).left);
        const auto [low, high] = std::minmax_element(peaks.begin(), peaks.end());
        const double db = 20 * std::log10(static_cast<double>(*high) / *low);
        if (am_on) {
            // A window reports its loudest moment, so the quietest one reads somewhat high and the
            // measured swing falls a little short of 11.8 dB. The lower bound leaves room for
            // that.
            EXPECT_GT(db, 10.0) << "126 x 3/32 dB = 11.8 dB";
            EXPECT_LT(db, 12.5);
        } else {
            EXPECT_LT(db, 0.1);
        }
    }
}

struct SsgEgCase {
    uint8_t shape;
    int late;  // after a second: 0 silent, 1 full level held, 2 still moving
};
void PrintTo(const SsgEgCase& c, std::ostream* os) {
    *os << "shape " << int(c.shape);
}
class FmSsgEgTest : public ChipTest, public ::testing::WithParamInterface<SsgEgCase> {};

TEST_P(FmSsgEgTest, EnvelopeRepeatsOrHoldsByShape) {
    fm_voice(1, 7, 0, ONLY_OP4);
    write_op(1, 3, 0x60, 0x0C);  // DR 12
    write_op(1, 3, 0x70, 0x0C);  // SR 12
    write_op(1, 3, 0x80, 0x2F);  // SL 2
    write_op(1, 3, 0x90, GetParam().shape);
    fm_tone(1, 1000, 5);
    fm_key(1, 0xF0);
    // Lets a second go by first, so that a holding shape has reached its final level before the
    // windows are measured.
    render(22050);
    const std::vector<int> peaks = window_peaks(render(22050).left);
    const auto [low, high] = std::minmax_element(peaks.begin(), peaks.end());
    switch (GetParam().late) {
        case 0:
            EXPECT_EQ(*high, 0);
            break;
        case 1:
            EXPECT_GE(*low, 8100) << "held at full level";
            break;
        default:
            EXPECT_GT(*high, 4000);
            EXPECT_LT(*low, *high / 4);
            break;
    }
}

// Bit 0 holds the envelope after one pass, so the even shapes keep moving. Where a held shape
// stops depends on bits 1 and 2: with exactly one set (0x0B, 0x0D) it stays at full level, with
// neither or both (0x09, 0x0F) it falls silent.
INSTANTIATE_TEST_SUITE_P(Shapes, FmSsgEgTest,
                         ::testing::Values(SsgEgCase{0x08, 2}, SsgEgCase{0x09, 0},
                                           SsgEgCase{0x0A, 2}, SsgEgCase{0x0B, 1},
                                           SsgEgCase{0x0C, 2}, SsgEgCase{0x0D, 1},
                                           SsgEgCase{0x0E, 2}, SsgEgCase{0x0F, 0}));

TEST_F(FmTest, ThreeSlotModeGivesChannel2FourFrequencies) {
    constexpr std::array<uint16_t, 4> own_by_slot{0, 0, 0, 900};
    // 0xA9 sets slot 0 (operator 1), 0xAA slot 2, 0xA8 slot 1.
    const std::array<uint16_t, 4> fnum_by_slot{700, 1300, 1600, own_by_slot[3]};
    // The second pass writes the same extra frequency registers with the mode off, where all four
    // slots must follow the channel's own 900.
    for (uint8_t mode : {0x40, 0x00}) {
        for (int slot = 0; slot < 4; ++slot) {
            ym2610_power_on();
            std::array<uint8_t, 4> tl{127, 127, 127, 127};
            tl[slot] = 0;
            fm_voice(2, 7, 0, tl);
            fm_tone(2, 900, 4);
            for (auto [reg, slot_of] :
                 {std::pair{0xA9, 0}, std::pair{0xAA, 2}, std::pair{0xA8, 1}}) {
                // The block and high bits go first, the low byte second, as in fm_tone. For 1300
                // in block 4 the bytes are 0x25 and 0x14.
                write_a(static_cast<uint8_t>(reg + 4), 4 << 3 | (fnum_by_slot[slot_of] >> 8));
                write_a(static_cast<uint8_t>(reg), fnum_by_slot[slot_of] & 0xFF);
            }
            write_a(0x27, mode);
            fm_key(2, 0xF0);
            const double expected = fm_pitch(mode ? fnum_by_slot[slot] : 900, 4);
            EXPECT_NEAR(measured_frequency(render(22050).left, RATE), expected, expected * 0.005)
                << "mode " << int(mode) << " slot " << slot;
        }
    }
}

}  // namespace

namespace {

TEST_F(FmTest, TotalLevelStepsAreThreeQuartersOfADecibelEvenWhileANoteHolds) {
    fm_voice(1, 7, 0, ONLY_OP4);  // AR 31, DR 0, SR 0: the note holds its level
    fm_tone(1, 1000, 5);
    fm_key(1, 0xF0);
    const int loud = peak(render(4000).left);
    // 16 steps of 0.75 dB are two halvings, so 8168 should fall to about 2042.
    write_op(1, 3, 0x40, 16);  // 12 dB down: a quarter, from the next envelope step
    const Stereo after = render(4000, 100);
    // The first two frames are skipped because the new level waits for the next envelope step. One
    // comes every three native samples, about 1.2 output frames, so two frames are enough.
    const int quiet = peak(std::vector<int16_t>(after.left.begin() + 2, after.left.end()));
    EXPECT_EQ(loud, 8168);
    EXPECT_NEAR(quiet, loud / 4.0, loud / 4.0 * 0.02);
}

}  // namespace

namespace {

struct SustainCase {
    int sustain_level;
    int decay_rate;
};
void PrintTo(const SustainCase& c, std::ostream* os) {
    *os << "SL " << c.sustain_level << " DR " << c.decay_rate;
}
class FmSustainTest : public ChipTest, public ::testing::WithParamInterface<SustainCase> {};

// Peak of a lone carrier held after its decay (SR 0), over the tenth of a
// second that follows the first fifth.
int held_peak(int total_level, int sustain_level, int decay_rate) {
    ym2610_power_on();
    fm_voice(1, 7, 0, {127, 127, 127, static_cast<uint8_t>(total_level)});
    write_op(1, 3, 0x60, static_cast<uint8_t>(decay_rate));
    write_op(1, 3, 0x80, static_cast<uint8_t>(sustain_level << 4 | 0x0F));
    fm_tone(1, 1000, 5);
    fm_key(1, 0xF0);
    // The decay must finish within these 4410 frames, so a case with a much slower decay rate
    // would need a longer wait.
    render(4410);
    return peak(render(2205).left);
}

TEST_P(FmSustainTest, DecayEndsExactlyAtTheSustainLevel) {
    const SustainCase c = GetParam();
    // Sustain level k is 3 dB a step, as total level 4k at full envelope.
    const int total_level = c.sustain_level == 15 ? 124 : 4 * c.sustain_level;
    const int expected = held_peak(total_level, 0, 0);
    // This call must come last, because the next check reads the attenuation it leaves behind. At
    // sustain level 15 the tone is about 93 dB down, where peaks tell little and the attenuation
    // is the real evidence.
    EXPECT_EQ(held_peak(0, c.sustain_level, c.decay_rate), expected);
    EXPECT_EQ(ym2610.channels[1].operators[3].attenuation,
              c.sustain_level == 15 ? 992 : 32 * c.sustain_level);
}

// Sustain level 0 ends the decay as it begins, and level 1 at the fastest rate is where a coarse
// envelope step could most easily run past the target of 32.
INSTANTIATE_TEST_SUITE_P(Levels, FmSustainTest,
                         ::testing::Values(SustainCase{0, 31}, SustainCase{0, 20},
                                           SustainCase{1, 31}, SustainCase{7, 27},
                                           SustainCase{15, 31}, SustainCase{15, 20}));

}  // namespace
