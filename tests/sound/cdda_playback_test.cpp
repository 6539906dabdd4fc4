// What cdda_fill hands out: pitch and length at every rate, the track's end,
// pause and resume, the saved position, and full-scale samples.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "sound/cdda.h"
#include "sound/cdda_fixture.h"
#include "sound/mp3.h"
#include "support/mp3_fixtures.h"

namespace {

// Plays small encoded tones through the command interface and checks the samples that come back at
// 22050 frames a second. Some tests measure the tone's pitch, length and peak; others render a
// reference first and demand identical samples from a second run that was paused, split or
// restored. The player's state is shared by all these calls, so a test stops it or powers it on
// before a second run, since a play of a track already playing or paused would carry on from its
// place. Each fill moves the position on unless the track is paused or stopped.
constexpr int RATE = 22050;

std::vector<int16_t> slice(const std::vector<int16_t>& v, size_t from, size_t to) {
    return {v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(to)};
}

// Joins renderings made in pieces, so that they can be compared sample for sample with one made in
// a single call.
void append(Stereo& to, const Stereo& more) {
    to.left.insert(to.left.end(), more.left.begin(), more.left.end());
    to.right.insert(to.right.end(), more.right.begin(), more.right.end());
}

struct RateCase {
    const char* file;
    bool mono;
};

class CddaRates : public CddaTest, public testing::WithParamInterface<RateCase> {};

// A 2-second tone, 440 Hz on the left and 660 Hz on the right (440 Hz on
// both from a mono file), plays at its true pitch and length whatever the
// file's rate, and is followed by silence when played once.
TEST_P(CddaRates, ToneKeepsItsPitchAndLength) {
    const RateCase& c = GetParam();
    put(c.file, "02.mp3");
    std::string out = execute(1, 0x02);
    EXPECT_NE(out.find("cdda play - mp3 found\n"), std::string::npos) << out;
    ASSERT_EQ(cdda_state_get().state, 1);

    // Three seconds for a two-second tone: the end lies inside the request, so the measured length
    // is the track's own and not the buffer's.
    Stereo s = fill_frames(3 * RATE);
    Tone l = measure_tone(s.left);
    Tone r = measure_tone(s.right);
    // Half a percent is 2.2 Hz at 440. A 48000 Hz file played as if it were 44100 Hz would come
    // out near 404 Hz and fail.
    EXPECT_NEAR(l.hertz, 440.0, 440.0 * 0.005) << c.file;
    EXPECT_NEAR(r.hertz, c.mono ? 440.0 : 660.0, (c.mono ? 440.0 : 660.0) * 0.005) << c.file;
    EXPECT_NEAR(l.seconds, 2.0, 0.02) << c.file;
    EXPECT_NEAR(r.seconds, 2.0, 0.02) << c.file;
    EXPECT_GT(l.peak, 12000) << c.file;  // a half-scale tone
    EXPECT_LT(l.peak, 20000) << c.file;
    if (c.mono) {
        EXPECT_EQ(s.left, s.right) << c.file;
    }

    // Played once: silence after the end, and the track still counts as playing.
    Stereo after = fill_frames(RATE / 2);
    EXPECT_EQ(peak_of(after.left), 0) << c.file;
    EXPECT_EQ(peak_of(after.right), 0) << c.file;
    EXPECT_EQ(cdda_state_get().state, 1);
}

INSTANTIATE_TEST_SUITE_P(
    AllRates, CddaRates,
    testing::Values(RateCase{"tone44s.mp3", false}, RateCase{"tone22s.mp3", false},
                    RateCase{"tone48s.mp3", false}, RateCase{"tone32s.mp3", false},
                    RateCase{"tone24s.mp3", false}, RateCase{"tone16s.mp3", false},
                    RateCase{"tone11s.mp3", false}, RateCase{"tone08s.mp3", false},
                    RateCase{"tone44m.mp3", true}, RateCase{"tone44s.mp2", false}),
    [](const testing::TestParamInfo<RateCase>& info) {
        std::string n = info.param.file;
        // Test names may hold only letters, digits and underscores, so "tone44s.mp3" becomes
        // "tone44s_mp3". The extension stays in the name because tone44s also comes as an mp2, and
        // names must be unique.
        for (auto& ch : n)
            if (ch == '.') ch = '_';
        return n;
    });

using CddaPlayback = CddaTest;

TEST_F(CddaPlayback, LoopingTrackStartsAgainWithoutAGap) {
    put("tone44s.mp3", "02.mp3");
    execute(0, 0x02);
    Stereo s = fill_frames(5 * RATE);
    // The first 1.9 seconds (41895 frames) end before the second pass begins, so only one pass is
    // measured.
    const Tone first = measure_tone(slice(s.left, 0, RATE * 19 / 10));
    EXPECT_NEAR(first.hertz, 440.0, 2.2);
    // The second pass is as loud as the first, and the track's own short
    // silences at either end are the only gap between them.
    EXPECT_GT(peak_of(s.left, RATE * 5 / 2, RATE * 4), 12000);
    // Length of the current quiet stretch and of the longest so far. A sample of 1000 or more ends
    // a stretch, so the tone's own zero crossings stay far below the limit of 2205 frames, a tenth
    // of a second.
    int run = 0, longest = 0;
    for (size_t i = static_cast<size_t>(first.first); i < static_cast<size_t>(4 * RATE); ++i) {
        run = std::abs(int{s.left[i]}) < 1000 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_LT(longest, RATE / 10);
    EXPECT_EQ(cdda_state_get().state, 1);
    // The position counts all frames handed out since the start and does not go back to 0 when the
    // track loops: here 110250.
    EXPECT_EQ(cdda_state_get().position, static_cast<uint64_t>(5 * RATE));
}

// The reference: the track played straight through.
Stereo straight_through(int frames) {
    // The stop comes first because a play of a track that is playing or paused would continue it
    // instead of starting at its first sample.
    cdda_stop();
    cdda_execute(1, 0x02);
    return fill_frames(frames);
}

TEST_F(CddaPlayback, PauseKeepsThePlaceAndResumeGoesOnFromIt) {
    put("tone44s.mp3", "02.mp3");
    testing::internal::CaptureStdout();
    const Stereo reference = straight_through(RATE * 5 / 2);
    testing::internal::GetCapturedStdout();

    cdda_stop();
    execute(1, 0x02);
    Stereo heard = fill_frames(12345);
    execute(2, 0);
    EXPECT_EQ(cdda_state_get().state, 2);
    Stereo paused = fill_frames(RATE);
    EXPECT_EQ(peak_of(paused.left), 0);
    EXPECT_EQ(peak_of(paused.right), 0);
    // One second of silence was handed out, yet the position has not moved.
    EXPECT_EQ(cdda_state_get().position, 12345u);

    execute(3, 0);
    append(heard, fill_frames(10000));
    execute(6, 0);  // 6 pauses too
    // These paused frames are thrown away. If they advanced the track, the last part would start
    // 500 samples late and differ from the reference.
    fill_frames(500);
    // A play of the paused track resumes it where it was, without opening the file.
    std::string out = execute(5, 0x02);
    EXPECT_EQ(out, "pl.trk.2\n");
    // 12345 + 10000 = 22345 frames are heard so far; the remaining 32780 bring the total to the
    // reference's 55125.
    append(heard, fill_frames(RATE * 5 / 2 - 22345));
    EXPECT_EQ(heard.left, reference.left);
    EXPECT_EQ(heard.right, reference.right);
}

TEST_F(CddaPlayback, PlayOfThePlayingTrackChangesOnlyTheLoopFlag) {
    put("tone44s.mp3", "02.mp3");
    testing::internal::CaptureStdout();
    const Stereo reference = straight_through(2 * RATE);
    testing::internal::GetCapturedStdout();

    cdda_stop();
    execute(1, 0x02);
    Stereo heard = fill_frames(RATE);
    EXPECT_EQ(execute(4, 0x02), "pl.trk.2\n");
    EXPECT_EQ(cdda_state_get().loop, 1);
    append(heard, fill_frames(RATE));
    // Had the second play restarted the track, the second half would repeat the first second
    // instead of matching the reference.
    EXPECT_EQ(heard.left, reference.left);
}

TEST_F(CddaPlayback, PlayAfterStopStartsTheTrackAgain) {
    put("tone44s.mp3", "02.mp3");
    execute(1, 0x02);
    const Stereo first = fill_frames(RATE / 2);
    cdda_stop();
    EXPECT_EQ(cdda_state_get().state, 0);
    EXPECT_EQ(peak_of(fill_frames(1000).left), 0);
    // Pause and resume leave a stopped track stopped.
    execute(3, 0);
    EXPECT_EQ(cdda_state_get().state, 0);
    std::string out = execute(1, 0x02);
    // This line is printed when the file is opened, which a resume does not do, so it shows a
    // fresh start.
    EXPECT_NE(out.find("MP3 File: "), std::string::npos) << out;
    EXPECT_EQ(fill_frames(RATE / 2).left, first.left);
}

// A saved position comes back exactly: the next samples are the ones the
// track would have given.
TEST_F(CddaPlayback, SavedStateResumesAtItsPosition) {
    struct Case {
        const char* file;
        uint8_t command;
        int before;
    };
    // The places are uneven on purpose for files whose rate must be converted. The last case saves
    // at frame 110349 of a looping two-second tone, so restoring has to find the place within a
    // later pass.
    for (const Case c : {Case{"tone44s.mp3", 1, RATE + 123}, Case{"tone48s.mp3", 1, 30001},
                         Case{"tone11s.mp3", 1, 7777}, Case{"tone44s.mp3", 0, 5 * RATE + 99}}) {
        put(c.file, "02.mp3");
        // Track 2 is still playing from the round before, with another file behind it; without
        // this the play would only change the loop flag.
        cdda_power_on();
        execute(c.command, 0x02);
        fill_frames(c.before);
        const CddaState saved = cdda_state_get();
        EXPECT_EQ(saved.position, static_cast<uint64_t>(c.before)) << c.file;
        // Rendered after the save, so these are the samples that directly follow the saved
        // position.
        const Stereo expected = fill_frames(RATE / 2);

        cdda_power_on();
        testing::internal::CaptureStdout();
        cdda_state_set(saved);
        testing::internal::GetCapturedStdout();
        const CddaState restored = cdda_state_get();
        EXPECT_EQ(restored.position, saved.position) << c.file;
        EXPECT_EQ(restored.track, 2);
        EXPECT_EQ(restored.loop, c.command == 0 ? 1 : 0);
        EXPECT_EQ(restored.state, 1);
        const Stereo got = fill_frames(RATE / 2);
        EXPECT_EQ(got.left, expected.left) << c.file << " " << c.before;
        EXPECT_EQ(got.right, expected.right) << c.file << " " << c.before;
    }
}

TEST_F(CddaPlayback, SavedPausedOrStoppedStateComesBackSo) {
    put("tone44s.mp3", "02.mp3");
    execute(1, 0x02);
    fill_frames(1000);
    execute(2, 0);
    CddaState saved = cdda_state_get();
    cdda_power_on();
    testing::internal::CaptureStdout();
    cdda_state_set(saved);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(cdda_state_get().state, 2);
    EXPECT_EQ(peak_of(fill_frames(1000).left), 0);
    // Resuming shows that the restored pause has a track behind it and is not merely silent.
    execute(3, 0);
    EXPECT_GT(peak_of(fill_frames(1000).left), 1000);

    cdda_stop();
    saved = cdda_state_get();
    cdda_power_on();
    cdda_state_set(saved);
    EXPECT_EQ(cdda_state_get().state, 0);
    EXPECT_EQ(peak_of(fill_frames(1000).left), 0);
}

// libmad's +1.0 is 32767, not -32768; its overshoots beyond it saturate.
TEST(CddaSamples, FixedPointValuesSaturate) {
    struct Case {
        int32_t fixed;
        int16_t sample;
    };
    // The value is shifted down by 13 bits, rounding towards minus infinity, then limited: 0x1FFF
    // gives 0 but -1 gives -1. 0x10000000 gives 32768, one too many for 16 bits, and becomes
    // 32767.
    for (const Case c :
         {Case{0x10000000, 32767}, Case{0x0FFFE000, 32767}, Case{0x0FFFDFFF, 32766},
          Case{0x7FFFFFFF, 32767}, Case{-0x10000000, -32768}, Case{INT32_MIN, -32768},
          Case{0x2000, 1}, Case{0x1FFF, 0}, Case{-1, -1}, Case{0, 0}}) {
        EXPECT_EQ(mp3_sample(c.fixed), c.sample) << std::hex << c.fixed;
    }
}

TEST_F(CddaPlayback, FullScaleSquareNeverFlipsSignAtItsPeaks) {
    put("loud44m.mp3", "02.mp3");
    execute(1, 0x02);
    const Stereo s = fill_frames(RATE * 3 / 2);
    int clipped = 0;
    for (size_t i = 1; i + 1 < s.left.size(); ++i) {
        if (s.left[i] == 32767) ++clipped;
        // A peak that wrapped instead of saturating would turn 32768 into -32768 between two loud
        // positive neighbours. Looking at both neighbours leaves out the square's real edges,
        // where the sign may change.
        if (s.left[i - 1] > 20000 && s.left[i + 1] > 20000) {
            ASSERT_GT(s.left[i], 0) << "sample " << i;
        }
        if (s.left[i - 1] < -20000 && s.left[i + 1] < -20000) {
            ASSERT_LT(s.left[i], 0) << "sample " << i;
        }
    }
    // The decoder does go past +1.0 on this wave, so saturation was needed.
    EXPECT_GT(clipped, 0);
    EXPECT_NEAR(measure_tone(s.left).hertz, 440.0, 2.2);
}

TEST_F(CddaPlayback, NoTrackGivesSilenceOfAnyLength) {
    for (int n : {0, 1, 367, 8192, 20000}) {
        // One element more than requested, all preset to 7: the zeros must have been written by
        // the fill, and the extra element shows whether it wrote too far, even for a request of 0.
        std::vector<int16_t> l(static_cast<size_t>(n) + 1, 7), r(static_cast<size_t>(n) + 1, 7);
        cdda_fill(l.data(), r.data(), n);
        for (int i = 0; i < n; ++i) ASSERT_EQ(l[static_cast<size_t>(i)], 0);
        EXPECT_EQ(l[static_cast<size_t>(n)], 7);  // nothing past the request
        EXPECT_EQ(r[static_cast<size_t>(n)], 7);
    }
}

TEST_F(CddaPlayback, LargeRequestsAreFilledWhole) {
    put("tone44s.mp3", "02.mp3");
    execute(1, 0x02);
    std::vector<int16_t> l(20000), r(20000);
    cdda_fill(l.data(), r.data(), 20000);
    // Only the tail from sample 19000 on is measured, so a fill that stopped early would leave
    // zeros here and fail.
    EXPECT_GT(peak_of(l, 19000), 12000);
    EXPECT_EQ(cdda_state_get().position, 20000u);
}

}  // namespace
