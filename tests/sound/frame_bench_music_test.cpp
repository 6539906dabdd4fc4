// The frame benchmark's disc plays music as a game does, so that its sound
// share measures a busy chip: the sound it renders in emulated time (what the
// headless runner writes to its WAV) is loud, and each of its voices is heard
// in it - the four FM channels with four algorithms, the three SSG tones with
// the noise and the envelope, ADPCM-A samples started again and again.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/paths.h"
#include "machine/frame_loop.h"
#include "machine/game_start.h"
#include "machine/machine.h"
#include "sound/sound.h"
#include "sound/ym2610.h"
#include "sound/ym2610_internal.h"
#include "support/test_screen.h"
#include "video/video.h"

namespace {

const std::string disc = KELVO_BINARY_DIR "/tools/frame-bench/disc/";
constexpr int FRAMES = 240;  // four seconds, two rounds of the 16-step pattern

// The voices whose share of the sound is measured: FM channels 1, 2, 4, 5, the
// SSG's tones A, B, C, and ADPCM-A as a whole.
enum Voice { FM1, FM2, FM4, FM5, SSG_A, SSG_B, SSG_C, ADPCM, VOICES };

struct Energy {
    std::array<double, VOICES> voice{};  // sum of squares of each voice's part
    double output = 0;                   // of the rendered sound
    uint64_t samples = 0;
    std::array<int, 6> adpcm_starts{};  // times a channel began its sample again
    std::array<uint32_t, 6> last_address{};
};
Energy energy;

double squares(const int32_t* l, const int32_t* r, int n) {
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += 4.0 * l[i] * l[i] + 4.0 * r[i] * r[i];  // doubled, as the output stage does
    return sum;
}

// Renders each voice alone on a copy of the chip, then the chip itself.
void render_split(int16_t* out, int n) {
    std::array<int32_t, YM_CHUNK> l{}, r{};
    while (n > 0) {
        const int m = std::min(n, YM_CHUNK);
        const Ym2610 saved = ym2610;
        constexpr std::array<int, 4> fm_channel{1, 2, 4, 5};
        for (int v = FM1; v <= FM5; ++v) {
            for (int c = 0; c < 6; ++c)
                if (c != fm_channel[v]) ym2610.pan_masks[2 * c] = ym2610.pan_masks[2 * c + 1] = 0;
            fm_render(l.data(), r.data(), m);
            energy.voice[v] += squares(l.data(), r.data(), m);
            ym2610 = saved;
        }
        for (int k = 0; k < 3; ++k) {
            for (int o = 0; o < 3; ++o) {
                if (o == k) continue;
                ym2610.ssg.env_mode[o] = 0;
                ym2610.ssg.volume[o] = 0;
            }
            l.fill(0);
            r.fill(0);
            ssg_render(l.data(), r.data(), m);
            energy.voice[SSG_A + k] += squares(l.data(), r.data(), m);
            ym2610 = saved;
        }
        l.fill(0);
        r.fill(0);
        adpcm_render(l.data(), r.data(), m);
        energy.voice[ADPCM] += squares(l.data(), r.data(), m);
        ym2610 = saved;

        ym2610_update(out, m);
        for (int i = 0; i < 2 * m; ++i) energy.output += static_cast<double>(out[i]) * out[i];
        energy.samples += static_cast<uint64_t>(2 * m);
        for (int c = 0; c < 6; ++c) {
            const uint32_t a = ym2610.adpcm[c].nibble_address;
            if (a < energy.last_address[c]) energy.adpcm_starts[c] += 1;
            energy.last_address[c] = a;
        }
        out += 2 * m;
        n -= m;
    }
}

double rms(double sum) {
    return std::sqrt(sum / static_cast<double>(energy.samples));
}

TEST(FrameBenchMusic, EveryVoiceOfTheChipIsHeard) {
    if (!std::filesystem::exists(disc + "FRAME.PCM")) GTEST_SKIP() << "no frame benchmark disc";
    energy = Energy{};
    machine_power_on();
    ASSERT_TRUE(open_test_screen());
    ASSERT_EQ(video_init(), 1);
    std::snprintf(game_path, sizeof game_path, "%s", disc.c_str());
    testing::internal::CaptureStdout();
    ASSERT_EQ(game_start(), 1);
    run_mode = 3;
    ASSERT_EQ(frame_loop_begin(), 1);
    sound_set_render(render_split);
    sound_set_capture([](const int16_t*, int, void*) {}, nullptr);
    std::set<int> algorithms;
    bool tones = true, noise = false, envelope = false;
    for (int f = 0; f < FRAMES; ++f) {
        frame_step();
        for (int c : {1, 2, 4, 5}) algorithms.insert(ym2610.channels[c].algorithm);
        tones &= (ym2610.register_file[7] & 7) == 0;
        noise |= (ym2610.register_file[7] & 0x38) != 0x38;
        envelope |=
            (ym2610.register_file[8] | ym2610.register_file[9] | ym2610.register_file[10]) & 0x10;
    }
    sound_set_capture(nullptr, nullptr);
    sound_set_render(nullptr);
    testing::internal::GetCapturedStdout();
    machine_power_on();

    ASSERT_GT(energy.samples, 2u * 367 * (FRAMES - 1));
    EXPECT_GT(rms(energy.output), 3000) << "the sound is loud";
    const char* names[VOICES] = {"FM channel 1", "FM channel 2", "FM channel 4", "FM channel 5",
                                 "SSG tone A",   "SSG tone B",   "SSG tone C",   "ADPCM-A"};
    for (int v = 0; v < VOICES; ++v)
        EXPECT_GT(rms(energy.voice[v]), 300) << names[v] << " is heard";
    EXPECT_EQ(algorithms.size(), 4u) << "four FM channels, four algorithms";
    EXPECT_TRUE(tones) << "all three tones";
    EXPECT_TRUE(noise);
    EXPECT_TRUE(envelope);
    EXPECT_GE(energy.adpcm_starts[0], 10) << "channel 0's sample started again and again";
    EXPECT_GE(energy.adpcm_starts[1], 5);
}

}  // namespace
