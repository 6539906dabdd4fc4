// Units nobody hears are moved on in one go: the sound and the chip's state
// come out the same as when every unit is rendered sample by sample, through
// silences that begin and end, with noise, envelopes, feedback and LFO.
#include <ostream>

#include "sound/ym2610_fixture.h"
#include "sound/ym2610_internal.h"

using namespace ym2610_test;

namespace {

class SilenceTest : public ChipTest {
protected:
    void TearDown() override {
        ym2610_skip_silence = true;
        ChipTest::TearDown();
    }
};

template <typename T>
std::vector<uint8_t> bytes_of(const T& record) {
    std::vector<uint8_t> b(sizeof record);
    std::memcpy(b.data(), &record, sizeof record);
    return b;
}

// A script of register writes between passes of uneven lengths; the output of
// each pass and the chip's bytes at the end.
struct Played {
    std::vector<int16_t> sound;
    std::vector<uint8_t> chip;
};

using Script = void (*)(int pass);

Played play(Script script, bool skip) {
    ym2610_power_on();
    ym2610_skip_silence = skip;
    Played r;
    std::vector<int16_t> buf(2 * 400);
    for (int pass = 0; pass < 160; ++pass) {
        script(pass);
        const int n = 37 + (pass * 97) % 331;
        ym2610_update(buf.data(), n);
        r.sound.insert(r.sound.end(), buf.begin(), buf.begin() + 2 * n);
    }
    r.chip = bytes_of(ym2610);
    return r;
}

void ssg_script(int pass) {
    if (pass == 0) {
        write_a(0x00, 0x3B);
        write_a(0x02, 0x05);  // a short period: many wraps in a pass
        write_a(0x04, 0xA0);
        write_a(0x05, 0x03);
        write_a(0x06, 0x03);
        write_a(0x0B, 0x40);
        write_a(0x0D, 0x0A);  // the envelope runs on, alternating
        write_a(0x07, 0x30);  // three tones, noise on A
    }
    // Levels on, then all off for a while (noise and envelope still running),
    // then on again, one of them following the envelope.
    const int phase = (pass / 20) % 4;
    write_a(0x08, phase == 1 ? 0x0C : phase == 3 ? 0x10 : 0x00);
    write_a(0x09, phase == 1 ? 0x09 : 0x00);
    write_a(0x0A, phase == 3 ? 0x07 : 0x00);
    if (pass == 100) write_a(0x07, 0x00);  // noise on every channel
    if (pass == 130) write_a(0x0D, 0x00);  // the envelope ends and holds
}

void fm_script(int pass) {
    if (pass == 0) {
        fm_voice(1, 0, 6, {0, 20, 10, 0});
        fm_voice(4, 7, 0, {10, 20, 30, 40});
        fm_voice(5, 5, 3, {0, 0, 10, 0});
        write_op(5, 2, 0x90, 0x0C);  // SSG-EG, inverted: heard while its envelope is off
        for (int ch : {1, 4}) {
            for (int slot = 0; slot < 4; ++slot) write_op(ch, slot, 0x80, 0x2C);  // RR 12
        }
        fm_tone(1, 700, 4);
        fm_tone(4, 1300, 3);
        fm_tone(5, 500, 4);
        write_a(0x22, 0x0E);
        write_fm(4, 0xB4, 0xC4);  // vibrato on channel 4 only
    }
    // Notes keyed on and off: releases that end, silences, new notes.
    if (pass % 20 == 2) {
        fm_key(1, 0xF0);
        fm_key(4, 0xF0);
        fm_key(5, 0xF0);
    }
    if (pass % 20 == 8) {
        fm_key(1, 0x00);
        fm_key(4, 0x00);
    }
    if (pass == 70) write_a(0x22, 0x00);  // the LFO off: channel 4 may be skipped too
}

struct SilenceCase {
    const char* name;
    Script script;
    bool silent_stretches;  // whether the whole output falls silent at times
};

void PrintTo(const SilenceCase& c, std::ostream* os) {
    *os << c.name;
}

class SilenceCaseTest : public SilenceTest, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(SilenceCaseTest, UnheardUnitsGiveTheSameSoundAndState) {
    const Played skipped = play(GetParam().script, true);
    const Played full = play(GetParam().script, false);
    EXPECT_GT(peak(skipped.sound), 1000) << "the script makes sound";
    if (GetParam().silent_stretches) {
        EXPECT_GT(std::count(skipped.sound.begin(), skipped.sound.end(), int16_t{0}), 2000)
            << "and silences";
    }
    EXPECT_TRUE(skipped.sound == full.sound);
    EXPECT_TRUE(skipped.chip == full.chip);
}

INSTANTIATE_TEST_SUITE_P(Units, SilenceCaseTest,
                         ::testing::Values(SilenceCase{"Ssg", ssg_script, true},
                                           SilenceCase{"Fm", fm_script, false}),
                         [](const ::testing::TestParamInfo<SilenceCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
