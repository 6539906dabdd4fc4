// The chip rendered in emulated time: how many output frames each frame end
// and each scan line brings, and where a register write lands.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sound/sound.h"

namespace {

// The renderer gives the value of a stand-in register; the capture keeps
// every frame the ring receives.
int16_t level = 0;
int render_calls = 0;
void render_level(int16_t* out, int n) {
    ++render_calls;
    for (int i = 0; i < 2 * n; ++i) out[i] = level;
}
std::vector<int16_t> captured;
void keep(const int16_t* frames, int n, void*) {
    captured.insert(captured.end(), frames, frames + 2 * n);
}

class SoundTime : public ::testing::Test {
protected:
    void SetUp() override {
        sound_power_on();
        level = 0;
        render_calls = 0;
        captured.clear();
        sound_set_render(render_level);
        sound_set_capture(keep, nullptr);
    }
    void TearDown() override {
        sound_set_capture(nullptr, nullptr);
        sound_set_render(nullptr);
        sound_power_on();
    }
    static uint64_t frames_out() { return captured.size() / 2; }
    // 22050 output frames a second, 60 frames of 264 lines: the start of line
    // `line` of frame `frame`.
    static uint64_t line_start(uint64_t frame, uint64_t line) {
        return (frame * 264 + line - 1) * 22050 / (60 * 264);
    }
};

TEST_F(SoundTime, FrameEndsCarryTheHalfSample) {
    const uint64_t ends = sound_frames_ended();
    for (uint64_t n = 1; n <= 12; ++n) {
        sound_frame_end();
        EXPECT_EQ(frames_out(), n * 735 / 2) << n << " frames";
    }
    EXPECT_EQ(sound_frames_ended(), ends + 12);
    sound_power_on();
    captured.clear();
    sound_frame_end();
    sound_frame_end();
    EXPECT_EQ(frames_out(), 735u);  // the fraction starts again at the power-on
}

TEST_F(SoundTime, SyncRendersUpToTheStartOfTheLine) {
    const struct {
        int line;     // as the glue gives it
        uint64_t at;  // the line it counts as
    } cases[] = {{1, 1}, {2, 2}, {100, 100}, {133, 133}, {264, 264}, {0, 1}, {-5, 1}, {300, 264}};
    for (uint64_t frame : {0, 3}) {
        for (const auto& c : cases) {
            sound_power_on();
            captured.clear();
            for (uint64_t f = 0; f < frame; ++f) sound_frame_end();
            sound_sync(c.line);
            EXPECT_EQ(frames_out(), line_start(frame, c.at))
                << "frame " << frame << " line " << c.line;
            // An earlier line than the last brings nothing; the frame end the rest.
            sound_sync(1);
            EXPECT_EQ(frames_out(), line_start(frame, c.at));
            sound_frame_end();
            EXPECT_EQ(frames_out(), (frame + 1) * 735 / 2);
        }
    }
}

TEST_F(SoundTime, ARegisterWriteLandsAtItsLine) {
    for (int line : {1, 2, 57, 133, 263, 264}) {
        for (uint64_t frame : {0, 1}) {
            sound_power_on();
            captured.clear();
            level = 0;
            for (uint64_t f = 0; f < frame; ++f) sound_frame_end();
            sound_sync(line);  // what the glue does before the write
            level = 1000;      // the write
            sound_frame_end();
            uint64_t first = 0;
            while (first < frames_out() && captured[2 * first] != 1000) ++first;
            EXPECT_EQ(first, line_start(frame, line)) << "frame " << frame << " line " << line;
            EXPECT_EQ(frames_out(), (frame + 1) * 735 / 2);
        }
    }
}

TEST_F(SoundTime, WithNobodyToHearItTimePassesWithoutRendering) {
    sound_set_capture(nullptr, nullptr);  // no device opened either
    for (int i = 0; i < 3; ++i) sound_frame_end();
    sound_sync(100);
    EXPECT_EQ(render_calls, 0);
    // Heard again: it starts at the present moment, not where it stopped.
    sound_set_capture(keep, nullptr);
    sound_sync(200);
    EXPECT_EQ(frames_out(), line_start(3, 200) - line_start(3, 100));
    sound_frame_end();
    EXPECT_EQ(frames_out(), 4 * 735 / 2 - line_start(3, 100));
}

}  // namespace
