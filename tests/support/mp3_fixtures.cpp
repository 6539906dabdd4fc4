/*
 * Builds the encoded test tones and measures decoded sound. The first request for a fixture runs
 * sox, lame and twolame in a private folder, which is renamed into place with a "done" marker
 * inside; later requests only return the path. The measuring half pulls samples through cdda_fill
 * and finds their peak, length and frequency, taking 22050 samples as one second.
 */
#include "support/mp3_fixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "sound/cdda.h"

namespace fs = std::filesystem;

namespace {

// A failing command fails the running test but does not stop it, so the caller carries on with its
// next step.
void run(const std::string& command) {
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

struct ToneFile {
    const char* name;
    int rate;
    int channels;
};

constexpr std::array<ToneFile, 10> TONES{{
    {"tone44s", 44100, 2},
    {"tone22s", 22050, 2},
    {"tone48s", 48000, 2},
    {"tone32s", 32000, 2},
    {"tone24s", 24000, 2},
    {"tone16s", 16000, 2},
    {"tone11s", 11025, 2},
    {"tone08s", 8000, 2},
    {"tone44m", 44100, 1},
    {"loud44m", 44100, 1},
}};

}  // namespace

std::string mp3_fixture_dir() {
    // The version in the name makes a changed set build afresh.
    static const std::string final_dir = std::string(KELVO_BINARY_DIR) + "/test-fixtures/mp3-v3";
    static bool ready = false;
    // The marker is the last file written before the rename, so a folder that has it went through
    // every step.
    if (ready || fs::exists(final_dir + "/done")) {
        ready = true;
        return final_dir;
    }
    // Built in a folder of this process's own, then renamed into place.
    const std::string tmp = final_dir + ".tmp" + std::to_string(getpid());
    // A process that had the same id earlier may have left a partial folder here.
    fs::remove_all(tmp);
    fs::create_directories(tmp);
    for (const ToneFile& t : TONES) {
        const std::string wav = tmp + "/" + t.name + ".wav";
        const std::string base = std::string(t.name);
        std::string synth;
        if (base == "loud44m")
            synth = "synth 1 square 440 norm 0";
        else if (t.channels == 2)
            synth = "synth 2 sine 440 sine 660 vol 0.5";
        else
            synth = "synth 2 sine 440 vol 0.5";
        run("sox -V1 -n -r " + std::to_string(t.rate) + " -c " + std::to_string(t.channels) +
            " -b 16 " + wav + " " + synth);
        run("lame --quiet " + wav + " " + tmp + "/" + t.name + ".mp3");
        // The tone44s WAV stays because twolame reads it below and it is a fixture itself.
        if (base != "tone44s") fs::remove(wav);
    }
    run("twolame --quiet " + tmp + "/tone44s.wav " + tmp + "/tone44s.mp2");
    std::ofstream(tmp + "/done").put('\n');
    std::error_code ec;
    // A folder cannot be renamed over one that has files in it, so a process that comes second
    // gets an error, drops its copy and uses the one in place.
    fs::rename(tmp, final_dir, ec);
    if (ec) fs::remove_all(tmp);  // another process was first
    ready = true;
    return final_dir;
}

std::string mp3_fixture(const std::string& name) {
    return mp3_fixture_dir() + "/" + name;
}

Stereo fill_frames(int frames) {
    static constexpr int SIZES[] = {367, 368, 1, 4096, 735, 8192, 100, 2};
    Stereo s;
    s.left.resize(static_cast<size_t>(frames));
    s.right.resize(static_cast<size_t>(frames));
    int done = 0;
    for (size_t k = 0; done < frames; ++k) {
        // The last request is cut to what remains: for 1000 frames the requests are 367, 368, 1
        // and 264.
        const int n = std::min(SIZES[k % std::size(SIZES)], frames - done);
        cdda_fill(s.left.data() + done, s.right.data() + done, n);
        done += n;
    }
    return s;
}

int peak_of(const std::vector<int16_t>& samples, size_t from, size_t to) {
    int peak = 0;
    to = std::min(to, samples.size());
    // Taken as int, -32768 has the magnitude 32768, which int16_t could not hold.
    for (size_t i = from; i < to; ++i) peak = std::max(peak, std::abs(int{samples[i]}));
    return peak;
}

double tone_magnitude(const std::vector<int16_t>& samples, double hertz) {
    const double c = 2 * std::cos(2 * M_PI * hertz / 22050);
    double s1 = 0, s2 = 0;
    for (const int16_t v : samples) {
        const double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    if (samples.empty()) return 0;
    // Rounding can bring the power slightly below zero, where sqrt would give NaN, hence the
    // clamp.
    return std::sqrt(std::max(s1 * s1 + s2 * s2 - c * s1 * s2, 0.0)) /
           static_cast<double>(samples.size());
}

Tone measure_tone(const std::vector<int16_t>& samples) {
    Tone t;
    t.peak = peak_of(samples);
    // Anything quieter counts as silence and keeps first and last at -1, with zero length and
    // frequency.
    if (t.peak < 1000) return t;
    const int threshold = t.peak / 4;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(int{samples[i]}) > threshold) {
            if (t.first < 0) t.first = static_cast<int>(i);
            t.last = static_cast<int>(i);
        }
    }
    t.seconds = (t.last - t.first + 1) / 22050.0;
    // Rising zero crossings, placed between samples by linear interpolation.
    double first_cross = -1, last_cross = -1;
    int crossings = 0;
    for (int i = t.first; i < t.last; ++i) {
        const double a = samples[static_cast<size_t>(i)];
        const double b = samples[static_cast<size_t>(i) + 1];
        if (a < 0 && b >= 0) {
            // With a = -300 and b = 100 the crossing lies 300/400 of the way, at i + 0.75.
            const double at = i + (-a) / (b - a);
            if (first_cross < 0) first_cross = at;
            last_cross = at;
            ++crossings;
        }
    }
    // N crossings enclose N - 1 periods: 441 crossings spread over 22050 samples give 440 Hz.
    if (crossings >= 2) t.hertz = (crossings - 1) * 22050.0 / (last_cross - first_cross);
    return t;
}
