// Damaged and odd track files: none crashes or hangs, what can be decoded
// plays, and a file without a single frame is silent.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sound/cdda.h"
#include "sound/cdda_fixture.h"
#include "support/mp3_fixtures.h"
#include "support/temp_dir.h"

namespace {

constexpr int RATE = 22050;

std::vector<uint8_t> fixture_bytes(const std::string& name) {
    return read_file(mp3_fixture(name));
}

std::vector<uint8_t> noise(size_t size, uint32_t seed) {
    std::vector<uint8_t> v(size);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x >> 24);
    }
    return v;
}

// An ID3v2.3 tag header for a tag of size bytes after it (syncsafe size).
std::vector<uint8_t> id3_header(uint32_t size) {
    return {'I',
            'D',
            '3',
            3,
            0,
            0,
            static_cast<uint8_t>((size >> 21) & 0x7F),
            static_cast<uint8_t>((size >> 14) & 0x7F),
            static_cast<uint8_t>((size >> 7) & 0x7F),
            static_cast<uint8_t>(size & 0x7F)};
}

std::vector<uint8_t> join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Frames that look like MPEG audio everywhere: the sync pattern repeated.
std::vector<uint8_t> false_syncs(size_t size) {
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; ++i) v[i] = (i % 4 == 0) ? 0xFF : (i % 4 == 1) ? 0xFB : 0x90;
    return v;
}

// Silent MPEG-1 Layer I frames: 44.1 kHz, 128 kbit/s, no allocation.
std::vector<uint8_t> layer1_silence(int frames) {
    std::vector<uint8_t> v;
    for (int f = 0; f < frames; ++f) {
        std::vector<uint8_t> frame(136, 0);
        frame[0] = 0xFF;
        frame[1] = 0xFF;
        frame[2] = 0x40;
        v = join(v, frame);
    }
    return v;
}

std::vector<uint8_t> flipped_bytes(std::vector<uint8_t> v, size_t every) {
    for (size_t i = 0; i < v.size(); i += every) v[i] ^= 0x5A;
    return v;
}

struct DamagedCase {
    const char* name;
    std::vector<uint8_t> data;
    bool silent;  // no frame at all
};

std::vector<DamagedCase> damaged_cases() {
    const auto tone = fixture_bytes("tone44s.mp3");
    return {
        {"empty", {}, true},
        {"truncated to 1000 bytes", {tone.begin(), tone.begin() + 1000}, false},
        {"cut in the middle of a frame",
         {tone.begin(), tone.begin() + static_cast<long>(tone.size() * 2 / 5) + 7},
         false},
        {"random bytes", noise(200000, 1), false},
        {"random bytes, short", noise(11, 2), true},
        {"id3 tag only", join(id3_header(5000), std::vector<uint8_t>(5000, 0)), true},
        {"id3 tag longer than the file", join(id3_header(1u << 27), noise(3000, 3)), true},
        {"id3 header alone", id3_header(0), true},
        {"layer I silence", layer1_silence(200), true},
        {"layer II, damaged", flipped_bytes(fixture_bytes("tone44s.mp2"), 301), false},
        {"layer III, damaged", flipped_bytes(tone, 97), false},
        {"wav renamed", fixture_bytes("tone44s.wav"), false},
        {"false syncs everywhere", false_syncs(300000), false},
        {"all ones", std::vector<uint8_t>(100000, 0xFF), false},
        {"zeros", std::vector<uint8_t>(100000, 0), true},
    };
}

using CddaDamaged = CddaTest;

TEST_F(CddaDamaged, DamagedFilesNeitherCrashNorHang) {
    for (const DamagedCase& c : damaged_cases()) {
        for (uint8_t command : {0, 1}) {  // looping, then once
            cdda_power_on();
            write_file(dir.path / "02.mp3", c.data);
            testing::internal::CaptureStdout();
            cdda_execute(command, 0x02);
            const Stereo s = fill_frames(4 * RATE);
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_NE(out.find("cdda play - mp3 found\n"), std::string::npos) << c.name;
            if (c.silent) {
                EXPECT_EQ(peak_of(s.left), 0) << c.name;
                EXPECT_EQ(peak_of(s.right), 0) << c.name;
            }
            EXPECT_EQ(cdda_state_get().position <= static_cast<uint64_t>(4 * RATE), true);
            // The next track plays normally after it.
            put("tone44s.mp3", "03.mp3");
            execute(1, 0x03);
            EXPECT_NEAR(measure_tone(fill_frames(RATE * 5 / 2).left).hertz, 440.0, 2.2) << c.name;
        }
    }
}

TEST_F(CddaDamaged, TruncatedTrackPlaysWhatItHoldsThenStopsOrLoops) {
    const auto tone = fixture_bytes("tone44s.mp3");
    write_file(dir.path / "02.mp3",
               {tone.begin(), tone.begin() + static_cast<long>(tone.size() / 2)});
    execute(1, 0x02);
    Stereo s = fill_frames(2 * RATE);
    const Tone t = measure_tone(s.left);
    EXPECT_NEAR(t.hertz, 440.0, 2.2);
    EXPECT_NEAR(t.seconds, 1.0, 0.1);
    execute(0, 0x02);  // now looping: the end starts it again
    cdda_stop();
    execute(0, 0x02);
    s = fill_frames(3 * RATE);
    EXPECT_GT(peak_of(s.left, 2 * RATE, 3 * RATE), 12000);
}

// A large ID3 tag whose contents look like frames is skipped as a whole:
// the tone starts at once and plays at its pitch and length.
TEST_F(CddaDamaged, LargeId3TagIsSkipped) {
    const uint32_t size = 3 << 20;
    write_file(dir.path / "02.mp3",
               join(join(id3_header(size), false_syncs(size)), fixture_bytes("tone44s.mp3")));
    execute(1, 0x02);
    const Stereo s = fill_frames(3 * RATE);
    const Tone t = measure_tone(s.left);
    EXPECT_NEAR(t.hertz, 440.0, 2.2);
    EXPECT_NEAR(t.seconds, 2.0, 0.02);
    EXPECT_LT(t.first, RATE / 10);
}

// Two streams in one file, the second at another rate: each plays at its pitch.
TEST_F(CddaDamaged, RateChangeInsideAFile) {
    write_file(dir.path / "02.mp3",
               join(fixture_bytes("tone44s.mp3"), fixture_bytes("tone48s.mp3")));
    execute(1, 0x02);
    const Stereo s = fill_frames(5 * RATE);
    const int half = measure_tone(s.left).first + RATE * 2 + RATE / 40;
    const Tone a = measure_tone({s.left.begin(), s.left.begin() + half});
    const Tone b = measure_tone({s.left.begin() + half, s.left.end()});
    EXPECT_NEAR(a.hertz, 440.0, 2.2);
    EXPECT_NEAR(b.hertz, 440.0, 2.2);
    EXPECT_NEAR(a.seconds + b.seconds, 4.0, 0.08);
}

}  // namespace
