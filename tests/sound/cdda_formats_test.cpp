// CD audio tracks as raw disc samples, WAV, FLAC and Ogg Vorbis: pitch and
// length, which file wins, saved places, and damaged files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "sound/cdda.h"
#include "sound/cdda_fixture.h"
#include "sound/mp3.h"
#include "sound/track.h"
#include "support/track_fixtures.h"

namespace {

namespace fs = std::filesystem;

class CddaFormats : public CddaTest {
protected:
    void SetUp() override {
        if (!track_tools_present()) GTEST_SKIP() << "sox, flac and oggenc make the tracks";
        CddaTest::SetUp();
    }
    void put_track(const std::string& fixture, const std::string& name) {
        fs::copy_file(track_fixture(fixture), dir.path / name,
                      fs::copy_options::overwrite_existing);
    }
    // The fixture as the disc image's track 2.
    static void disc_track(const std::string& fixture) {
        // The whole file is the track, from byte 0 for its full size. The flag true makes it
        // playable; with false the image names the track but it stays silent.
        cdda_set_disc_track(2, true, track_fixture(fixture), 0,
                            fs::file_size(track_fixture(fixture)));
    }
};

// One row of the pitch test. The two channels carry different tones, so swapped or mixed channels
// show up; a mono file must give the same tone on both sides.
struct FormatCase {
    const char* fixture;
    const char* name;  // "" for a disc image track
    double left_hz;
    double right_hz;
};

TEST_F(CddaFormats, EveryFormatPlaysAtItsPitchForItsLength) {
    const FormatCase cases[] = {
        {"tone.raw", "", 440, 660},         {"tone.wav", "02.wav", 440, 660},
        {"tone22.wav", "02.wav", 440, 660}, {"tone.flac", "02.flac", 440, 660},
        {"tone.ogg", "02.ogg", 440, 660},   {"tone48.flac", "02.flac", 440, 660},
        {"tone48.ogg", "02.ogg", 440, 660}, {"tone24bit.flac", "02.flac", 440, 660},
        {"mono.wav", "02.wav", 440, 440},   {"mono.flac", "02.flac", 440, 440},
        {"mono.ogg", "02.ogg", 440, 440},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.fixture);
        // Has to drop the disc image track of the first row, which would otherwise win over the
        // files of the rows after it.
        cdda_power_on();
        // A file left from an earlier row could win over the current one: with 02.wav still there,
        // 02.flac would not be chosen.
        for (const auto& e : fs::directory_iterator(dir.path)) fs::remove(e.path());
        if (*c.name)
            put_track(c.fixture, c.name);
        else
            disc_track(c.fixture);
        execute(1, 0x02);  // once
        ASSERT_EQ(cdda_state_get().state, 1);
        // One second more than the track lasts. Played once, the tone measures 2 s and the rest is
        // silent; a track that looped would measure longer.
        const Stereo s = fill_frames(3 * 22050);
        const Tone l = measure_tone(s.left), r = measure_tone(s.right);
        EXPECT_NEAR(l.seconds, 2.0, 0.02);
        // Half a percent is 2.2 Hz at 440 Hz. A 48 kHz file played as if it were 44.1 kHz would
        // come out near 404 Hz, far outside it.
        EXPECT_NEAR(l.hertz, c.left_hz, c.left_hz * 0.005);
        EXPECT_NEAR(r.hertz, c.right_hz, c.right_hz * 0.005);
        // Half of full scale is 16384; the window leaves room for lossy coding and resampling on
        // both sides of it.
        EXPECT_GT(l.peak, 14000);  // half scale
        EXPECT_LT(l.peak, 18500);
        // 20 frames at 22050 Hz are less than a millisecond, so a decoder's lead-in or a skipped
        // start would be noticed.
        EXPECT_LT(l.first, 20);  // from its first sample on
    }
}

TEST_F(CddaFormats, LosslessFilesWinOverLossyOnes) {
    put_track("tone.wav", "02.wav");
    put_track("tone.flac", "02.flac");
    put_track("tone.ogg", "02.ogg");
    fs::copy_file(mp3_fixture("tone44s.mp3"), dir.path / "02.mp3");
    const char* order[] = {"WAV File: ", "FLAC File: ", "Ogg Vorbis File: ", "MP3 File: "};
    const char* files[] = {"02.wav", "02.flac", "02.ogg", "02.mp3"};
    // All four files are there in the first round. Each round removes the winner at its end, so
    // the next name in the list has to win among those that remain.
    for (int i = 0; i < 4; ++i) {
        cdda_power_on();
        const std::string out = execute(0, 0x02);
        EXPECT_NE(out.find(std::string(order[i]) + roms_dir + files[i] + "\n"), std::string::npos)
            << out;
        EXPECT_EQ(cdda_state_get().state, 1);
        fs::remove(dir.path / files[i]);
    }
}

TEST_F(CddaFormats, ADiscImageTrackWinsOverAFileBesideTheGame) {
    fs::copy_file(mp3_fixture("tone44s.mp3"), dir.path / "02.mp3");
    disc_track("tone.raw");
    const std::string out = execute(0, 0x02);
    EXPECT_NE(out.find("cdda play - disc image track 2\nraw File: " + track_fixture("tone.raw")),
              std::string::npos)
        << out;
    // A track the image names but cannot play is silent, not taken from beside the game.
    cdda_power_on();
    cdda_set_disc_track(2, false, "", 0, 0);
    // 02.mp3 is still in the folder here, so this message shows that the search does not go on to
    // it.
    EXPECT_NE(execute(0, 0x02).find("cdda play - mp3 not found\n"), std::string::npos);
    EXPECT_EQ(cdda_state_get().state, 0);
}

// The samples after a saved place are those that playing on would have given.
TEST_F(CddaFormats, ASavedPlaceResumesWhereItWas) {
    const char* fixtures[] = {"long.raw", "long.flac", "long.ogg"};
    // Frames in one run through the 20-second track.
    const uint64_t pass = 20 * 22050;
    for (const char* fixture : fixtures) {
        SCOPED_TRACE(fixture);
        const std::string name =
            std::string("02.") + (fs::path(fixture).extension().string().substr(1));
        cdda_power_on();
        for (const auto& e : fs::directory_iterator(dir.path)) fs::remove(e.path());
        const bool raw = name == "02.raw";
        if (raw)
            disc_track(fixture);
        else
            put_track(fixture, name);
        execute(0, 0x02);  // looping
        // 110373 frames, a place that is not on a whole second.
        const int before = 5 * 22050 + 123;
        fill_frames(before);
        // The reference: the next 4000 frames of the same uninterrupted playback.
        const Stereo expected = fill_frames(4000);
        // The position keeps counting through the loops. With one pass added, 110373 becomes
        // 551373, which must sound the same as 110373.
        for (const uint64_t extra : {uint64_t{0}, pass}) {
            cdda_power_on();
            // The power-on before it forgot the image's track, and cdda_state_set needs it to find
            // the samples again.
            if (raw) disc_track(fixture);
            CddaState saved;
            saved.state = 1;
            saved.track = 2;
            saved.loop = 1;
            saved.position = static_cast<uint64_t>(before) + extra;
            cdda_state_set(saved);
            // The position is kept as saved, not reduced to a place within the track: 551373 stays
            // 551373.
            EXPECT_EQ(cdda_state_get().position, saved.position);
            const Stereo got = fill_frames(4000);
            int differ = 0;
            // Counts the frames in which either channel is off by more than 2 sample steps;
            // smaller rounding differences are allowed.
            for (size_t i = 0; i < 4000; ++i)
                differ += std::abs(got.left[i] - expected.left[i]) > 2 ||
                          std::abs(got.right[i] - expected.right[i]) > 2;
            EXPECT_EQ(differ, 0) << "saved at " << saved.position;
        }
    }
}

TEST_F(CddaFormats, APlacePastTheLongestDiscIsSilence) {
    put_track("long.flac", "02.flac");
    CddaState saved;
    saved.state = 1;
    saved.track = 2;
    saved.loop = 0;
    // The track itself is present and playable, so the silence comes from the position alone. The
    // state still reads as playing afterwards.
    saved.position = TRACK_FRAMES_MAX + 5;
    cdda_state_set(saved);
    EXPECT_EQ(peak_of(fill_frames(4000).left), 0);
    EXPECT_EQ(cdda_state_get().state, 1);
}

// A 32 GiB MP3 without a single frame (a sparse file): its saved place is
// looked for in a bounded part of it only.
TEST_F(CddaFormats, ASavedPlaceInAHugeEmptyMp3ReadsLittleOfIt) {
    const fs::path big = dir.path / "02.mp3";
    { std::ofstream(big).put('\0'); }
    std::error_code ec;
    // The error_code form reports a file system that cannot hold this size instead of throwing, so
    // the test can be skipped.
    fs::resize_file(big, uint64_t{32} << 30, ec);
    if (ec) GTEST_SKIP() << "no sparse files here";
    CddaState saved;
    saved.state = 1;
    saved.track = 2;
    saved.loop = 1;
    saved.position = 22050;  // one second in
    testing::internal::CaptureStdout();
    cdda_state_set(saved);
    const std::string out = testing::internal::GetCapturedStdout();
    // 4 MiB is 1/8192 of the file, so a search that went on through the zeros to find a frame
    // would soon pass it.
    EXPECT_LT(mp3_bytes_read(), uint64_t{4} << 20) << out;
    EXPECT_EQ(peak_of(fill_frames(4000).left), 0);
}

struct DamagedCase {
    const char* what;
    const char* name;
    // Makes the file at the given path. The folder is emptied first, as mkfifo and a plain
    // copy_file both fail on a name that exists.
    std::function<void(const fs::path&)> make;
    const char* message;  // printed, besides silence
};

// One byte is written and the size is then extended; the gap reads as zeros and takes next to no
// disk space.
void sparse(const fs::path& p) {
    write_file(p, {0});
    fs::resize_file(p, uint64_t{32} << 30);
}

// The first n bytes of a file, or all of it if it is shorter: the min keeps resize from padding
// with zeros.
std::vector<uint8_t> head_of(const std::string& file, size_t n) {
    std::vector<uint8_t> d = read_file(file);
    d.resize(std::min(n, d.size()));
    return d;
}

TEST_F(CddaFormats, DamagedFilesAreSilentWithAMessage) {
    const DamagedCase cases[] = {
        {"zero-length FLAC", "02.flac", [](const fs::path& p) { write_file(p, {}); },
         "cdda play - mp3 not found"},
        {"zero-length Ogg", "02.ogg", [](const fs::path& p) { write_file(p, {}); },
         "cdda play - mp3 not found"},
        {"FLAC cut in its header", "02.flac",
         [](const fs::path& p) { write_file(p, head_of(track_fixture("tone.flac"), 30)); },
         "FLAC track: "},
        {"Ogg cut in its header", "02.ogg",
         [](const fs::path& p) { write_file(p, head_of(track_fixture("tone.ogg"), 200)); },
         "Ogg track: "},
        {"an MP3 named .flac", "02.flac",
         [](const fs::path& p) { fs::copy_file(mp3_fixture("tone44s.mp3"), p); }, "FLAC track: "},
        {"a FLAC named .ogg", "02.ogg",
         [](const fs::path& p) { fs::copy_file(track_fixture("tone.flac"), p); }, "Ogg track: "},
        {"an Ogg named .wav", "02.wav",
         [](const fs::path& p) { fs::copy_file(track_fixture("tone.ogg"), p); }, "WAV track: "},
        {"an 8-bit WAV", "02.wav",
         [](const fs::path& p) {
             std::vector<uint8_t> w = read_file(track_fixture("tone.wav"));
             // In the plain 44-byte WAV header the bits per sample are a little-endian value at
             // offset 34, so changing the low byte turns 16 into 8. The sample data stays as it
             // was.
             w[34] = 8;  // bits per sample
             write_file(p, w);
         },
         "WAV track: not 16-bit PCM"},
        {"FLAC frames overwritten with noise", "02.flac",
         [](const fs::path& p) {
             std::vector<uint8_t> d = read_file(track_fixture("tone.flac"));
             uint32_t x = 12345;
             // The first 8192 bytes stay, and with them the STREAMINFO block, so the damage is met
             // behind the stream's first header. The seed is fixed, so each run gets the same
             // noise; the top byte is used because the low bits of such a generator repeat
             // quickly.
             for (size_t i = 8192; i < d.size(); ++i)
                 d[i] = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 24);
             write_file(p, d);
         },
         ""},
        {"Ogg pages overwritten with noise", "02.ogg",
         [](const fs::path& p) {
             std::vector<uint8_t> d = read_file(track_fixture("tone.ogg"));
             uint32_t x = 999;
             // Leaves the first 6000 bytes, with the identification header at the start, so that
             // the noise hits later pages.
             for (size_t i = 6000; i < d.size(); ++i)
                 d[i] = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 24);
             write_file(p, d);
         },
         ""},
        {"a FIFO named .flac", "02.flac",
         [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         "cdda play - mp3 not found"},
        {"a FIFO named .ogg", "02.ogg",
         [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         "cdda play - mp3 not found"},
        // A sparse file: read whole it would take many seconds.
        {"32 GiB of nothing named .flac", "02.flac", [](const fs::path& p) { sparse(p); },
         "FLAC track: "},
        {"32 GiB of nothing named .ogg", "02.ogg", [](const fs::path& p) { sparse(p); },
         "Ogg track: "},
        {"a FIFO named .mp3", "02.mp3",
         [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         "cdda play - mp3 not found"},
        {"a FIFO named .wav", "02.wav",
         [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         "cdda play - mp3 not found"},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.what);
        cdda_power_on();
        for (const auto& e : fs::directory_iterator(dir.path)) fs::remove(e.path());
        c.make(dir.path / c.name);
        // The capture spans the command and the rendering, so a message counts whichever of the
        // two prints it.
        testing::internal::CaptureStdout();
        // Nothing writes to the FIFOs, so an ordinary blocking open of one for reading would hang
        // here.
        cdda_execute(0, 0x02);
        const Stereo s = fill_frames(2 * 22050);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        // The track is not heard as it should be; the next command still works.
        EXPECT_LT(measure_tone(s.left).seconds, 1.9);
        cdda_execute(2, 0);
        cdda_execute(3, 0);
    }
}

}  // namespace
