// The YM2610's ADPCM-A channels: decoding, end flags, flag control, levels and pan.
#include <cmath>
#include <functional>

#include "sound/ym2610_fixture.h"
#include "sound/ym2610_internal.h"

using namespace ym2610_test;

namespace {

class AdpcmTest : public ChipTest {};

// ADPCM-A encoder, the inverse of the chip's decoder: for each sample it picks
// the nibble whose decoded value comes nearest, keeping the decoder's 12-bit
// accumulator from wrapping.
std::vector<uint8_t> encode(const std::vector<int>& samples) {
    std::vector<uint8_t> bytes((samples.size() + 1) / 2, 0);
    int acc = 0, index = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        int best = 0, best_error = 1 << 30, best_value = 0;
        for (int n = 0; n < 16; ++n) {
            const int step = adpcm_step_sizes[index];
            const int d = ((n & 7) * 2 + 1) * step / 8;
            const int value = acc + ((n & 8) ? -d : d);
            if (value < -2048 || value > 2047) continue;
            const int error = std::abs(value - samples[i]);
            if (error < best_error) {
                best = n;
                best_error = error;
                best_value = value;
            }
        }
        acc = best_value;
        index = std::clamp(index + adpcm_index_shift[best & 7] / 16, 0, 48);
        bytes[i / 2] |= static_cast<uint8_t>((i & 1) ? best : best << 4);
    }
    return bytes;
}

// Places a sample at a 256-byte block and sets channel ch to play it, at full
// level on both sides (the total level too, unless told not to).
void load_sample(int ch, uint32_t block, const std::vector<uint8_t>& bytes,
                 bool total_level = true) {
    std::copy(bytes.begin(), bytes.end(), mem.pcm_ram + (block << 8));
    const uint32_t last = block + (static_cast<uint32_t>(bytes.size()) + 0xFF) / 0x100 - 1;
    write_b(static_cast<uint8_t>(0x10 + ch), block & 0xFF);
    write_b(static_cast<uint8_t>(0x18 + ch), static_cast<uint8_t>(block >> 8));
    write_b(static_cast<uint8_t>(0x20 + ch), last & 0xFF);
    write_b(static_cast<uint8_t>(0x28 + ch), static_cast<uint8_t>(last >> 8));
    write_b(static_cast<uint8_t>(0x08 + ch), 0xDF);
    if (total_level) write_b(0x01, 0x3F);
}

void key_on(int ch) {
    write_b(0x00, static_cast<uint8_t>(1 << ch));
}

// Nibbles decoded once frame j (from 1) is rendered.
uint32_t nibbles_after(uint32_t frames) {
    return static_cast<uint32_t>(uint64_t{frames} * ym2610.adpcm[0].step >> 16);
}

TEST_F(AdpcmTest, EncodedSineRoundTripsAboveTwentyDecibels) {
    const double native = 8e6 / 432;
    std::vector<int> sine(static_cast<size_t>(native));
    for (size_t k = 0; k < sine.size(); ++k)
        sine[k] = static_cast<int>(std::lround(1500 * std::sin(2 * M_PI * 1000 * k / native)));
    load_sample(3, 0x0100, encode(sine));
    key_on(3);
    const Stereo s = render(22000);
    double signal = 0, noise = 0;
    for (uint32_t j = 1; j <= s.left.size(); ++j) {
        const uint32_t n = nibbles_after(j);
        if (n == 0 || n > sine.size()) continue;
        // Level 0: the accumulator times 15/2, doubled by the output stage.
        const double want = 15.0 * sine[n - 1];
        signal += want * want;
        noise += (s.left[j - 1] - want) * (s.left[j - 1] - want);
    }
    const double snr = 10 * std::log10(signal / noise);
    EXPECT_GT(snr, 20) << "SNR " << snr << " dB";
    EXPECT_EQ(s.left, s.right);
}

TEST_F(AdpcmTest, SampleOfOneBlockPlays255BytesAndSetsItsEndFlag) {
    // 255 bytes that decode to 2, 0, 2, 0 ... and a loud last byte that must
    // never be heard: the end address is the last byte of the block.
    std::vector<uint8_t> bytes(256, 0x08);
    bytes[255] = 0x77;
    load_sample(2, 0x0002, bytes);
    key_on(2);
    uint32_t end_frame = 1;
    while (nibbles_after(end_frame) < 511) ++end_frame;

    const Stereo s = render(static_cast<int>(end_frame) - 1);
    EXPECT_EQ(ym2610_read(2), 0) << "still playing after 510 nibbles";
    EXPECT_EQ(ym2610.adpcm[2].playing, 1);
    EXPECT_EQ(peak(s.left), 24);  // 2 x 15/2, low bits cleared, doubled
    const Stereo after = render(500);
    EXPECT_EQ(ym2610_read(2), 0x04);
    EXPECT_EQ(ym2610.adpcm[2].playing, 0);
    EXPECT_EQ(peak(after.left), 0);

    // Flag control clears the flag and keeps it from being set again...
    write_a(0x1C, 0x04);
    EXPECT_EQ(ym2610_read(2), 0);
    key_on(2);
    render(static_cast<int>(end_frame) + 10);
    EXPECT_EQ(ym2610.adpcm[2].playing, 0);
    EXPECT_EQ(ym2610_read(2), 0);
    // ...until it is written with the bit clear.
    write_a(0x1C, 0x00);
    key_on(2);
    render(static_cast<int>(end_frame) + 10);
    EXPECT_EQ(ym2610_read(2), 0x04);
    write_a(0x1C, 0x3F);
    EXPECT_EQ(ym2610_read(2), 0);
}

struct RouteCase {
    const char* name;
    std::function<void()> setup;
    bool left, right;
};

class AdpcmRouteTest : public ChipTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(AdpcmRouteTest, LevelsAndPanDecideWhatIsHeard) {
    load_sample(1, 0x0040, std::vector<uint8_t>(4096, 0x71));
    GetParam().setup();
    const Stereo s = render(2000);
    EXPECT_EQ(peak(s.left) > 0, GetParam().left);
    EXPECT_EQ(peak(s.right) > 0, GetParam().right);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdpcmRouteTest,
    ::testing::Values(RouteCase{"Centre", [] { key_on(1); }, true, true},
                      RouteCase{"LeftOnly",
                                [] {
                                    write_b(0x09, 0x9F);
                                    key_on(1);
                                },
                                true, false},
                      RouteCase{"RightOnly",
                                [] {
                                    write_b(0x09, 0x5F);
                                    key_on(1);
                                },
                                false, true},
                      RouteCase{"NoPan",
                                [] {
                                    write_b(0x09, 0x1F);
                                    key_on(1);
                                },
                                false, false},
                      RouteCase{"TotalLevelNeverWritten",
                                [] {
                                    ym2610_power_on();
                                    load_sample(1, 0x0040, std::vector<uint8_t>(4096, 0x71), false);
                                    key_on(1);
                                },
                                false, false},
                      RouteCase{"TotalLevelMinimum",
                                [] {
                                    write_b(0x01, 0x00);
                                    key_on(1);
                                },
                                false, false},
                      RouteCase{"StartBeyondTheMemory",
                                [] {
                                    write_b(0x18 + 1, 0x10);
                                    write_b(0x10 + 1, 0x00);
                                    key_on(1);
                                },
                                false, false},
                      RouteCase{"KeyedOff",
                                [] {
                                    key_on(1);
                                    write_b(0x00, 0x80 | 0x02);
                                },
                                false, false}),
    [](const ::testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

}  // namespace
