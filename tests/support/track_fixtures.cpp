/*
 * Builds the sound tracks for tests in WAV, raw, FLAC and Ogg form with sox, flac and oggenc. They
 * are made once in a folder private to the process, marked "done" and renamed into place, so other
 * processes see the whole set or nothing. Later calls only hand out paths.
 */
#include "support/track_fixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

void run(const std::string& command) {
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace

// The shell's status is 0 only when all three tools are found, so a test can ask before it needs
// the fixtures.
bool track_tools_present() {
    return std::system(
               "command -v sox >/dev/null && command -v flac >/dev/null && "
               "command -v oggenc >/dev/null") == 0;
}

std::string track_fixture_dir() {
    // The version in the name makes a changed set build afresh.
    static const std::string final_dir = std::string(KELVO_BINARY_DIR) + "/test-fixtures/tracks-v1";
    static bool ready = false;
    if (ready || fs::exists(final_dir + "/done")) {
        ready = true;
        return final_dir;
    }
    const std::string t = final_dir + ".tmp" + std::to_string(getpid());
    fs::remove_all(t);
    fs::create_directories(t);
    const std::string stereo = " synth 2 sine 440 sine 660 vol 0.5";
    // The pitch moves throughout these 20 seconds, so unlike in the steady tones, different places
    // in the track sound different.
    const std::string sweep = " synth 20 sine 200-4000 sine 300-5000 vol 0.5";
    run("sox -V1 -n -r 44100 -c 2 -b 16 " + t + "/tone.wav" + stereo);
    // The raw file holds the same samples as the WAV, little-endian and without a header: 2 s x
    // 44100 x 4 bytes = 352800 bytes.
    run("sox -V1 " + t + "/tone.wav -t raw -e signed-integer -b 16 -L " + t + "/tone.raw");
    run("sox -V1 -n -r 22050 -c 2 -b 16 " + t + "/tone22.wav" + stereo);
    run("sox -V1 -n -r 48000 -c 2 -b 16 " + t + "/tone48.wav" + stereo);
    run("sox -V1 -n -r 44100 -c 2 -b 24 " + t + "/tone24bit.wav" + stereo);
    run("sox -V1 -n -r 44100 -c 1 -b 16 " + t + "/mono.wav synth 2 sine 440 vol 0.5");
    run("sox -V1 -n -r 44100 -c 2 -b 16 " + t + "/long.wav" + sweep);
    run("sox -V1 " + t + "/long.wav -t raw -e signed-integer -b 16 -L " + t + "/long.raw");
    for (const char* name : {"tone", "tone48", "tone24bit", "mono", "long"})
        run("flac --silent -f -o " + t + "/" + name + ".flac " + t + "/" + name + ".wav");
    for (const char* name : {"tone", "tone48", "mono", "long"})
        run("oggenc --quiet -o " + t + "/" + name + ".ogg " + t + "/" + name + ".wav");
    // These WAVs served only as encoder input; tone.wav, tone22.wav and mono.wav stay as fixtures.
    fs::remove(t + "/tone48.wav");
    fs::remove(t + "/tone24bit.wav");
    fs::remove(t + "/long.wav");
    std::ofstream(t + "/done").put('\n');
    std::error_code ec;
    // This fails when a filled folder is already there, and that one is then used.
    fs::rename(t, final_dir, ec);
    if (ec) fs::remove_all(t);  // another process was first
    ready = true;
    return final_dir;
}

std::string track_fixture(const std::string& name) {
    return track_fixture_dir() + "/" + name;
}
