// The Vorbis decoder's half-rate synthesis (which 44.1 kHz Ogg tracks play
// through): its samples against the mean of pairs of full-rate samples, and
// its positions, which stay in the stream's own samples.
#if __has_include(<tremor/ivorbisfile.h>)
#include <gtest/gtest.h>
#include <sys/types.h>
#include <tremor/ivorbisfile.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/track_fixtures.h"

namespace {

struct Decoded {
    std::vector<int16_t> samples;  // interleaved stereo
    ogg_int64_t total = 0;
    ogg_int64_t tell = 0;
    bool ok = false;
};

// The whole of a fixture from seek_to on, at half rate or not.
Decoded decode(const std::string& path, bool half, ogg_int64_t seek_to = 0) {
    Decoded d;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return d;
    OggVorbis_File vf;
    if (ov_open(f, &vf, nullptr, 0) != 0) {
        std::fclose(f);
        return d;
    }
    d.ok = (!half || ov_halfrate(&vf, 1) == 0) && ov_halfrate_p(&vf) == (half ? 1 : 0);
    if (seek_to > 0) d.ok = d.ok && ov_pcm_seek(&vf, seek_to) == 0;
    std::vector<int16_t> buf(4096);
    int link = 0;
    for (long got; (got = ov_read(&vf, reinterpret_cast<char*>(buf.data()), 8192, &link)) != 0;) {
        if (got < 0) {
            d.ok = false;
            break;
        }
        d.samples.insert(d.samples.end(), buf.begin(), buf.begin() + got / 2);
    }
    d.total = ov_pcm_total(&vf, -1);
    d.tell = ov_pcm_tell(&vf);
    ov_clear(&vf);  // closes the file
    return d;
}

class TremorHalfRate : public testing::Test {
protected:
    void SetUp() override {
        if (!track_tools_present()) GTEST_SKIP() << "sox, flac and oggenc make the tracks";
    }
};

TEST_F(TremorHalfRate, SamplesAreTheMeanOfFullRatePairsAtTheSameLevel) {
    const Decoded full = decode(track_fixture("tone.ogg"), false);
    const Decoded half = decode(track_fixture("tone.ogg"), true);
    ASSERT_TRUE(full.ok && half.ok);
    ASSERT_EQ(half.samples.size() * 2, full.samples.size());
    EXPECT_EQ(half.total, full.total);  // lengths in the stream's samples
    EXPECT_EQ(half.tell, full.tell);
    int worst = 0;
    for (size_t i = 0; i + 1 < half.samples.size(); i += 2) {
        for (size_t c = 0; c < 2; ++c) {
            const int mean = (full.samples[2 * i + c] + full.samples[2 * i + 2 + c]) >> 1;
            worst = std::max(worst, std::abs(mean - half.samples[i + c]));
        }
    }
    // The tones are at half scale (16384); a wrong level, phase or window
    // would be off by thousands.
    EXPECT_LE(worst, 64);
}

// A place in the stream's samples, odd ones too: the decoder skips to the
// half-rate sample that covers it, and what follows is what playing through
// gave.
TEST_F(TremorHalfRate, SeeksInTheStreamsSamples) {
    const Decoded whole = decode(track_fixture("long.ogg"), true);
    ASSERT_TRUE(whole.ok);
    for (const ogg_int64_t place : {ogg_int64_t{88200}, ogg_int64_t{300001}}) {
        SCOPED_TRACE(place);
        const Decoded from = decode(track_fixture("long.ogg"), true, place);
        ASSERT_TRUE(from.ok);
        const size_t first = static_cast<size_t>((place + 1) / 2) * 2;
        ASSERT_EQ(from.samples.size() + first, whole.samples.size());
        int differ = 0;
        for (size_t i = 0; i < 8000; ++i)
            differ += std::abs(from.samples[i] - whole.samples[first + i]) > 2;
        EXPECT_EQ(differ, 0);
        EXPECT_EQ(from.tell, whole.tell);
    }
}

}  // namespace
#endif
