// The headless runner's WAV: what the sound ring received, the same from run
// to run and whether or not an audio device opened.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bios_pad.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

// Runs the headless runner as a child process in a temporary home and inspects the WAV it writes.
// One test records the same waiting program with a dummy audio driver and with a driver that does
// not exist, compares the two files byte for byte, then reads the header through le32 and le16.
// The other sends the WAV to a device that is always full and expects a failing exit.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    // The cast keeps a top byte of 0x80 or more from being shifted into the sign bit of an int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

TEST(SoundWav, SameSamplesFromRunToRunWithOrWithoutADevice) {
    TempDir home;
    write_file(home.path / "kelvo.bin", pad_bios_image({}));
    // A program that only waits: its stack, its start at 8, and a branch to itself.
    write_file(home.path / "wait.prg",
               {0x00, 0x10, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x08, 0x60, 0xFE});
    const std::string runner = std::string(KELVO_BINARY_DIR) + "/tools/headless/kelvo2x-headless";
    // Only the driver and the WAV name differ between calls, so a difference in the files comes
    // from the run itself.
    auto run = [&](const std::string& driver, const std::string& wav) {
        ProcessOptions options;
        options.env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=" + driver};
        return run_process(
            {runner, "--home", home.path.string(), "--prg", (home.path / "wait.prg").string(),
             "--frames", "30", "--wav", (home.path / wav).string(), "--no-pacing"},
            options);
    };
    auto with_device = run("dummy", "a.wav");
    ASSERT_EQ(with_device.status, 0) << with_device.output;
    EXPECT_NE(with_device.output.find("System initialized.\n"), std::string::npos)
        << with_device.output;
    auto without = run("kelvo-no-such-driver", "b.wav");
    ASSERT_EQ(without.status, 0) << without.output;
    EXPECT_NE(without.output.find("Couldn't open /dev/dsp device.\n"), std::string::npos)
        << without.output;
    EXPECT_NE(without.output.find("System initialized(Sound disable).\n"), std::string::npos)
        << without.output;
    EXPECT_NE(without.output.find("kelvo2x-headless: 30 frames in"), std::string::npos)
        << without.output;

    const auto a = read_file(home.path / "a.wav");
    const auto b = read_file(home.path / "b.wav");
    // 30 frames of 367.5 output frames, 4 bytes each, after the 44-byte header.
    const uint32_t data = 30 * 735 / 2 * 4;
    // Stops the test on a short file, since the header reads below do not check bounds.
    ASSERT_EQ(a.size(), 44 + data);
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::string(a.begin(), a.begin() + 4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes, so 44 + data becomes 36 + data.
    EXPECT_EQ(le32(a, 4), 36 + data);
    EXPECT_EQ(std::string(a.begin() + 8, a.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(a, 16), 16u);
    EXPECT_EQ(le16(a, 20), 1);  // PCM
    EXPECT_EQ(le16(a, 22), 2);  // stereo
    EXPECT_EQ(le32(a, 24), 22050u);
    EXPECT_EQ(le32(a, 28), 22050u * 4);
    EXPECT_EQ(le16(a, 32), 4);
    EXPECT_EQ(le16(a, 34), 16);
    EXPECT_EQ(std::string(a.begin() + 36, a.begin() + 40), "data");
    EXPECT_EQ(le32(a, 40), data);
}

TEST(SoundWav, AFileThatCannotBeWrittenIsAFailure) {
    TempDir home;
    write_file(home.path / "kelvo.bin", pad_bios_image({}));
    write_file(home.path / "wait.prg",
               {0x00, 0x10, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x08, 0x60, 0xFE});
    // /dev/full takes the file's opening and refuses every byte.
    auto r = run_process({std::string(KELVO_BINARY_DIR) + "/tools/headless/kelvo2x-headless",
                          "--home", home.path.string(), "--prg", (home.path / "wait.prg").string(),
                          "--frames", "30", "--wav", "/dev/full", "--no-pacing"},
                         {});
    // The opening succeeds, so the failure shows only when bytes are written or flushed, and it
    // must still reach the exit status.
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("kelvo2x-headless: cannot write /dev/full\n"), std::string::npos)
        << r.output;
}

}  // namespace
