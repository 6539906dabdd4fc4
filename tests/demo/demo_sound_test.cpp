// The demo disc's sound through the headless runner's WAV: the tune of its Z80
// program (FM melody, SSG bass), CD audio track 2 from an MP3 beside the
// games, and the ADPCM-A chime that a new press of a button asks for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr double RATE = 22050;
constexpr double SAMPLES_PER_FRAME = RATE / 60;
constexpr int FRAMES = 480;  // two rounds of the tune's 3.83 s loop

// The pitches the chip makes of the tune's registers (demo/disc/sound.asm).
double fm_pitch(int fnum, int block) {
    return fnum * std::ldexp(1.0, block - 1) * (8e6 / 144) / 1048576;
}
double ssg_pitch(int period) {
    return 2e6 / (16.0 * period);
}

fs::path demo_disc() {
    return fs::path(KELVO_BINARY_DIR) / "demo/roms/demo";
}

// The program named, from PATH ("" when absent).
std::string find_tool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const fs::path p = fs::path(dir) / name;
        if (!dir.empty() && access(p.c_str(), X_OK) == 0) return p.string();
    }
    return "";
}

// A home folder with an empty roms/, the folder in which the CD audio search
// looks beside the game; no kelvo.bin, so the demo runs on the built-in BIOS.
struct Home {
    TempDir dir;
    Home() {
        fs::create_directories(dir.path / "roms");
    }
};

struct DemoRun {
    ProcessResult result;
    std::vector<uint8_t> wav;
    std::vector<int16_t> left;
};

// The left side of the runner's 16-bit stereo WAV.
std::vector<int16_t> left_samples(const std::vector<uint8_t>& wav) {
    std::vector<int16_t> left;
    for (size_t at = 12; at + 8 <= wav.size();) {
        const uint32_t size = wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 |
                              static_cast<uint32_t>(wav[at + 7]) << 24;
        if (std::string(wav.begin() + static_cast<long>(at),
                        wav.begin() + static_cast<long>(at) + 4) == "data") {
            for (size_t i = at + 8; i + 4 <= std::min<size_t>(wav.size(), at + 8 + size); i += 4)
                left.push_back(static_cast<int16_t>(wav[i] | wav[i + 1] << 8));
            break;
        }
        at += 8 + size;
    }
    return left;
}

DemoRun run_demo(const Home& home, const std::string& buttons = "0 none\n") {
    static int count = 0;
    const std::string tag = std::to_string(++count);
    write_text(home.dir.path / ("buttons" + tag + ".txt"), buttons);
    const fs::path wav = home.dir.path / ("sound" + tag + ".wav");
    DemoRun run;
    run.result = run_process(
        {std::string(KELVO_BINARY_DIR) + "/tools/headless/kelvo2x-headless", "--home",
         home.dir.path.string(), "--game", demo_disc().string() + "/", "--frames",
         std::to_string(FRAMES), "--buttons", (home.dir.path / ("buttons" + tag + ".txt")).string(),
         "--wav", wav.string(), "--no-pacing"},
        {});
    run.wav = read_file(wav);
    run.left = left_samples(run.wav);
    return run;
}

// Samples [from, to) under a Hann window, and the magnitude of any frequency
// in them (Goertzel's recurrence).
struct Spectrum {
    std::vector<double> x;
    Spectrum(const std::vector<int16_t>& s, size_t from = 0, size_t to = SIZE_MAX) {
        to = std::min(to, s.size());
        const double n = to > from ? static_cast<double>(to - from) : 1;
        for (size_t i = from; i < to; ++i)
            x.push_back(s[i] *
                        (0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i - from) / n)));
    }
    double magnitude(double f) const {
        const double c = 2 * std::cos(2 * M_PI * f / RATE);
        double s1 = 0, s2 = 0;
        for (const double v : x) {
            const double s0 = v + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
        return x.empty() ? 0 : std::sqrt(std::max(power, 0.0)) / static_cast<double>(x.size());
    }
};

double magnitude(const std::vector<int16_t>& s, double f, size_t from = 0, size_t to = SIZE_MAX) {
    return Spectrum(s, from, to).magnitude(f);
}

// The strongest frequency within 2% of the expected one (in steps of 0.05%),
// and how far it stands above the spectrum around it (the median of 30 points
// from 0.85 to 1.15 times the expected frequency). Where the tune has no
// partial, the strongest point stands 1 to 3 times above; a note, 5 or more.
struct Peak {
    double hertz = 0;
    double prominence = 0;
};
Peak find_peak(const std::vector<int16_t>& s, double expected, size_t from = 0,
               size_t to = SIZE_MAX) {
    const Spectrum spectrum(s, from, to);
    Peak p;
    double best = -1;
    for (int k = -40; k <= 40; ++k) {
        const double f = expected * (1 + k * 0.0005);
        const double m = spectrum.magnitude(f);
        if (m > best) {
            best = m;
            p.hertz = f;
        }
    }
    std::vector<double> around;
    for (int k = 0; k < 30; ++k) around.push_back(spectrum.magnitude(expected * (0.85 + k * 0.01)));
    std::nth_element(around.begin(), around.begin() + 15, around.end());
    p.prominence = best / std::max(around[15], 1e-9);
    return p;
}

double rms(const std::vector<int16_t>& s, size_t from, size_t to) {
    to = std::min(to, s.size());
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
}

size_t at_frame(double frame) {
    return static_cast<size_t>(frame * SAMPLES_PER_FRAME);
}

class DemoSound : public testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(demo_disc() / "DEMO.Z80") || !fs::exists(demo_disc() / "DEMO.PCM"))
            GTEST_SKIP() << "the demo disc's sound program was not built (z80asm)";
    }
};

struct Note {
    const char* name;
    double hertz;
};

TEST_F(DemoSound, TheTunePlaysItsFmAndSsgNotesAtTheirPitches) {
    Home home;
    const DemoRun run = run_demo(home);
    ASSERT_EQ(run.result.status, 0) << run.result.output;
    EXPECT_NE(run.result.output.find("Loading File: DEMO.Z80("), std::string::npos);
    // No track file: CD audio is off and the chip plays alone.
    EXPECT_NE(run.result.output.find("cdda play - mp3 not found\n"), std::string::npos)
        << run.result.output;
    ASSERT_EQ(run.left.size(), static_cast<size_t>(FRAMES * SAMPLES_PER_FRAME));

    // Notes that no other partial of the tune comes within 2% of.
    const Note notes[] = {
        {"FM A4, F-number 1038, block 4", fm_pitch(1038, 4)},
        {"FM C6, F-number 1235, block 5", fm_pitch(1235, 5)},
        {"SSG A2, period 1136", ssg_pitch(1136)},
        {"SSG E2, period 1517", ssg_pitch(1517)},
    };
    for (const Note& n : notes) {
        const Peak p = find_peak(run.left, n.hertz);
        EXPECT_NEAR(p.hertz, n.hertz, n.hertz * 0.005) << n.name;
        EXPECT_GT(p.prominence, 5) << n.name << " at " << p.hertz << " Hz";
    }
    // The tune never stops: every half second after the first is loud.
    for (size_t from = at_frame(30); from + at_frame(30) <= run.left.size(); from += at_frame(30))
        EXPECT_GT(rms(run.left, from, from + at_frame(30)), 1000) << "at sample " << from;
}

TEST_F(DemoSound, CdAudioTrackTwoPlaysUnderTheTuneAndLoops) {
    const std::string sox = find_tool("sox"), lame = find_tool("lame");
    if (sox.empty() || lame.empty()) GTEST_SKIP() << "sox and lame make the track";
    Home with_track, without;
    // The test's own track: 3 kHz, far from the tune's notes, two seconds long.
    const fs::path bgm = with_track.dir.path / "roms/bgm";
    fs::create_directories(bgm);
    const std::string tone = (with_track.dir.path / "tone.wav").string();
    ASSERT_EQ(run_process({sox, "-V1", "-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth",
                           "2", "sine", "3000", "vol", "0.3"},
                          {})
                  .status,
              0);
    ASSERT_EQ(run_process({lame, "--quiet", tone, (bgm / "02.mp3").string()}, {}).status, 0);

    const DemoRun cd = run_demo(with_track);
    ASSERT_EQ(cd.result.status, 0) << cd.result.output;
    EXPECT_NE(cd.result.output.find(
                  "pl.trk.2\ncdda play - mp3 found\nMP3 File: " + (bgm / "02.mp3").string() + "\n"),
              std::string::npos)
        << cd.result.output;
    const DemoRun chip = run_demo(without);
    ASSERT_EQ(chip.result.status, 0) << chip.result.output;

    const Peak p = find_peak(cd.left, 3000);
    EXPECT_NEAR(p.hertz, 3000, 3000 * 0.005);
    EXPECT_GT(p.prominence, 5);
    // The track is heard in its first two seconds and again, looped, in the
    // last two; without it that frequency is (nearly) silent.
    const size_t end = cd.left.size();
    const double first = magnitude(cd.left, 3000, at_frame(20), at_frame(120));
    const double last = magnitude(cd.left, 3000, end - at_frame(120), end);
    const double none = magnitude(chip.left, 3000, at_frame(20), end);
    EXPECT_GT(first, 20 * none);
    EXPECT_GT(last, 20 * none);
    EXPECT_GT(last, first / 2);
    // The chip's notes play on over it.
    const double a4 = fm_pitch(1038, 4);
    EXPECT_NEAR(find_peak(cd.left, a4).hertz, a4, a4 * 0.005);
    EXPECT_NEAR(magnitude(cd.left, a4), magnitude(chip.left, a4), magnitude(chip.left, a4) * 0.1);

    // MP3 decoding, the chip and the mixing in emulated time: a second run
    // gives the same file.
    EXPECT_EQ(run_demo(with_track).wav, cd.wav);
}

TEST_F(DemoSound, ANewPressOfAButtonPlaysTheChimeOnce) {
    Home home;
    // The handheld's A (the console's C) held for a second and a half, later
    // its X (the console's A) for a moment.
    const DemoRun pressed = run_demo(home, "0 none\n60 a\n150 none\n300 x\n305 none\n");
    const DemoRun quiet = run_demo(home);
    ASSERT_EQ(pressed.result.status, 0) << pressed.result.output;
    ASSERT_EQ(quiet.result.status, 0) << quiet.result.output;
    ASSERT_EQ(pressed.left.size(), quiet.left.size());
    std::vector<int16_t> chime(pressed.left.size());
    for (size_t i = 0; i < chime.size(); ++i)
        chime[i] = static_cast<int16_t>(std::clamp(pressed.left[i] - quiet.left[i], -32768, 32767));

    for (const int press : {60, 300}) {
        // It starts within two frames of the press (the next vertical blank,
        // then the sound program's next tick) and nothing changes before.
        size_t onset = press == 60 ? 0 : at_frame(150);
        while (onset < chime.size() && chime[onset] == 0) ++onset;
        EXPECT_GE(onset, at_frame(press)) << "press at frame " << press;
        EXPECT_LE(onset, at_frame(press + 2)) << "press at frame " << press;
        EXPECT_GT(rms(chime, onset, onset + at_frame(6)), 1000) << "press at frame " << press;
        // The chime's bell, from the sample encoded at 8 MHz / 432.
        const Peak p = find_peak(chime, 1568, onset, onset + at_frame(18));
        EXPECT_NEAR(p.hertz, 1568, 1568 * 0.005) << "press at frame " << press;
        EXPECT_GT(p.prominence, 5) << "press at frame " << press;
        // The sample lasts 0.42 s; the held button does not start it again.
        const size_t after = onset + at_frame(30);
        const size_t until = press == 60 ? at_frame(150) : after + at_frame(30);
        EXPECT_LT(rms(chime, after, until), 50) << "press at frame " << press;
    }
}

}  // namespace
