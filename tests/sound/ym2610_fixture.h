// Test helpers for the YM2610: a fixture that starts every test from the
// chip's power-on state, register writes through the ports, rendering, and
// measurements of the rendered sound.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/memory.h"
#include "sound/ym2610.h"
#include "sound/ym2610_internal.h"

namespace ym2610_test {

inline std::vector<int>& irq_log() {
    static std::vector<int> log;
    return log;
}
inline void record_irq(int state) {
    irq_log().push_back(state);
}

class ChipTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(memory_allocated());
        std::memset(mem.pcm_ram, 0, PCM_RAM_SIZE);
        irq_log().clear();
        ym2610_setup(record_irq);
        ym2610_power_on();
    }
    void TearDown() override {
        ym2610_setup(nullptr);
        ym2610_power_on();
    }
};

inline void write_a(uint8_t reg, uint8_t value) {
    ym2610_write(0, reg);
    ym2610_write(1, value);
}
inline void write_b(uint8_t reg, uint8_t value) {
    ym2610_write(2, reg);
    ym2610_write(3, value);
}

// FM channel ch (0..5): port A for 0..2, port B for 3..5.
inline void write_fm(int ch, uint8_t reg, uint8_t value) {
    const uint8_t r = static_cast<uint8_t>(reg + ch % 3);
    if (ch < 3)
        write_a(r, value);
    else
        write_b(r, value);
}
inline void write_op(int ch, int slot, uint8_t reg, uint8_t value) {
    write_fm(ch, static_cast<uint8_t>(reg + 4 * slot), value);
}

inline void fm_tone(int ch, uint16_t fnum, int block) {
    write_fm(ch, 0xA4, static_cast<uint8_t>((block << 3) | (fnum >> 8)));
    write_fm(ch, 0xA0, static_cast<uint8_t>(fnum & 0xFF));
}

// A voice whose operators all sit at full level once keyed (instant attack,
// no decay), MUL 1 and DT 0, with the given total level per slot.
inline void fm_voice(int ch, int algorithm, int feedback, std::array<uint8_t, 4> total_levels) {
    for (int slot = 0; slot < 4; ++slot) {
        write_op(ch, slot, 0x30, 0x01);
        write_op(ch, slot, 0x40, total_levels[slot]);
        write_op(ch, slot, 0x50, 0x1F);
        write_op(ch, slot, 0x60, 0x00);
        write_op(ch, slot, 0x70, 0x00);
        write_op(ch, slot, 0x80, 0x0F);
        write_op(ch, slot, 0x90, 0x00);
    }
    write_fm(ch, 0xB0, static_cast<uint8_t>((feedback << 3) | algorithm));
    write_fm(ch, 0xB4, 0xC0);
}

// Key bits 4..7 are slots 0, 2, 1, 3.
inline void fm_key(int ch, uint8_t key_bits) {
    write_a(0x28, static_cast<uint8_t>(key_bits | (ch % 3) | (ch >= 3 ? 4 : 0)));
}

struct Stereo {
    std::vector<int16_t> left, right;
};

// Renders frames in passes of about one emulated frame, as the machine does:
// the chip's own output, before the console's output stage takes its DC off
// (render_output).
inline Stereo render(int frames, int pass = 367, void (*update)(int16_t*, int) = nullptr) {
    Stereo s;
    std::vector<int16_t> buf(2 * static_cast<size_t>(pass));
    while (frames > 0) {
        const int n = std::min(frames, pass);
        (update ? update : ym2610_update_uncoupled)(buf.data(), n);
        for (int i = 0; i < n; ++i) {
            s.left.push_back(buf[2 * i]);
            s.right.push_back(buf[2 * i + 1]);
        }
        frames -= n;
    }
    return s;
}

// The console's output, through its high-pass.
inline Stereo render_output(int frames, int pass = 367) {
    return render(frames, pass, ym2610_update);
}

// Frequency from the rising crossings of the signal's mean, each placed between
// its two samples by linear interpolation; 0 when fewer than two.
inline double measured_frequency(const std::vector<int16_t>& s, double rate) {
    double mean = 0;
    for (int16_t v : s) mean += v;
    mean /= static_cast<double>(s.size());
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] < mean && s[i] >= mean) {
            const double t = static_cast<double>(i - 1) + (mean - s[i - 1]) / (s[i] - s[i - 1]);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    return (crossings - 1) / (last - first) * rate;
}

// Magnitude of the signal's component at frequency f (a single DFT bin).
inline double magnitude_at(const std::vector<int16_t>& s, double f, double rate) {
    double re = 0, im = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double a = 2 * M_PI * f * static_cast<double>(i) / rate;
        re += s[i] * std::cos(a);
        im += s[i] * std::sin(a);
    }
    return std::sqrt(re * re + im * im) / static_cast<double>(s.size());
}

inline int peak(const std::vector<int16_t>& s) {
    int p = 0;
    for (int16_t v : s) p = std::max(p, std::abs(static_cast<int>(v)));
    return p;
}

}  // namespace ym2610_test
