// The YM2610's set-up, its four ports with the dispatch of every register, and
// the rendering pass that mixes its units with the CD samples.
#include "sound/ym2610.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "common/memory.h"
#include "sound/cdda.h"
#include "sound/ym2610_internal.h"

bool ym2610_skip_silence = true;

namespace {

// Scratch of one rendering pass; never part of the chip's state.
std::array<int16_t, YM_CHUNK> cd_left;
std::array<int16_t, YM_CHUNK> cd_right;
std::array<int32_t, YM_CHUNK> chip_left;
std::array<int32_t, YM_CHUNK> chip_right;

int16_t clip16(int32_t v) {
    return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

constexpr double COUPLING_CUTOFF_HZ = 15;

// The chip's sum (doubled) through the output stage's high-pass: a leaky
// integrator follows the DC and is taken off. Its output is whole samples, so
// a steady input settles to exactly 0. The CD samples are not filtered: they
// carry no DC, and pass through unchanged. The sum stays far inside +-2^19
// (the chip's loudest is about 380,000), so the level fits 32 bits as 20.12.
constexpr int32_t COUPLED_MAX = (1 << 19) - 1;

void couple(int16_t* out, int n) {
    const int32_t step = static_cast<int32_t>(ym2610.dc_step);
    int32_t dc_left = ym2610.dc_level[0], dc_right = ym2610.dc_level[1];
    for (int i = 0; i < n; ++i) {
        const int32_t l = std::clamp(2 * chip_left[i], -COUPLED_MAX, COUPLED_MAX) - (dc_left >> 12);
        const int32_t r =
            std::clamp(2 * chip_right[i], -COUPLED_MAX, COUPLED_MAX) - (dc_right >> 12);
        dc_left += l * step;
        dc_right += r * step;
        out[2 * i] = clip16(cd_left[i] + l);
        out[2 * i + 1] = clip16(cd_right[i] + r);
    }
    ym2610.dc_level = {dc_left, dc_right};
}

void update(int16_t* out, int n, bool coupled) {
    if (!out) return;
    while (n > 0) {
        const int m = std::min(n, YM_CHUNK);
        cdda_fill(cd_left.data(), cd_right.data(), m);
        fm_render(chip_left.data(), chip_right.data(), m);
        ssg_render(chip_left.data(), chip_right.data(), m);
        adpcm_render(chip_left.data(), chip_right.data(), m);
        if (coupled) {
            couple(out, m);
        } else {
            // The CD enters at full scale, the chip's sum doubled.
            for (int i = 0; i < m; ++i) {
                out[2 * i] = clip16(cd_left[i] + 2 * chip_left[i]);
                out[2 * i + 1] = clip16(cd_right[i] + 2 * chip_right[i]);
            }
        }
        out += 2 * m;
        n -= m;
    }
}

}  // namespace

void ym2610_init(int32_t clock, int32_t rate, const uint8_t* pcm, uint32_t pcm_size,
                 Ym2610TimerHandler timer_handler, Ym2610IrqHandler irq) {
    std::memset(static_cast<void*>(&ym2610), 0, sizeof ym2610);
    fm_build_tables();
    ssg_build_tables();
    adpcm_build_tables();
    ym2610.clock = clock;
    // Below 4 kHz a frame would hold more chip samples than the rendering's
    // buffers are sized for; 0 (or less) renders nothing.
    ym2610.rate = rate <= 0 ? 0 : std::max(rate, YM2610_MIN_RATE);
    ym2610.pcm = pcm;
    ym2610.pcm_size = pcm ? pcm_size : 0;
    ym2610.timer_handler = timer_handler;
    ym2610.irq = irq;
    ym2610_reset();
}

void ym2610_reset() {
    Ym2610& y = ym2610;
    y.freqbase = y.rate > 0 ? y.clock * (1.0 / (y.rate * 144.0)) : 0.0;
    y.env_timer_step = static_cast<uint32_t>(static_cast<int32_t>(y.freqbase * 65536));
    y.env_timer_period = 3 * 65536;
    y.dc_step =
        y.rate > 0
            ? static_cast<uint32_t>(std::lround(
                  4096 * (1 - std::exp(-2 * std::numbers::pi * COUPLING_CUTOFF_HZ / y.rate))))
            : 0;
    y.dc_level = {0, 0};
    // Timer A counts once every 144 master clocks (timer B every 16 of those).
    y.timer_step = y.clock > 0
                       ? static_cast<uint32_t>(144 * TIMER_UNITS_PER_MASTER_CLOCK * YM2610_CLOCK /
                                               static_cast<uint64_t>(y.clock))
                       : 0;
    ssg_reset();
    status_reset();
    fm_reset();
    adpcm_reset();
}

void ym2610_setup(void (*irq)(int state)) {
    timer_scheduler.timer_expiry = {0, 0};
    ym2610_init(YM2610_CLOCK, YM2610_RATE, mem.pcm_ram, PCM_RAM_SIZE, timer_callback, irq);
}

void ym2610_power_on() {
    const Ym2610IrqHandler irq = ym2610.irq;
    timer_clock_reset();
    ym2610_setup(irq);
}

int ym2610_write(int port, uint8_t value) {
    Ym2610& y = ym2610;
    const uint8_t address = y.address_latch;
    switch (port & 3) {
        case 0:
            y.address_latch = value;
            y.port_b_selected = 0;
            break;
        case 2:
            y.address_latch = value;
            y.port_b_selected = 1;
            break;
        case 1:
            if (y.port_b_selected) break;
            y.register_file[address] = value;
            if (address < 0x10) {
                ssg_write(address, value);
            } else if (address == 0x1C) {
                adpcm_flag_control(value);
            } else if (address < 0x20) {
                // ADPCM-B and unused registers: stored only.
            } else if (address < 0x30) {
                if (address >= 0x24 && address <= 0x27)
                    timer_register_write(address, value);
                else
                    fm_mode_write(address, value);
            } else {
                fm_register_write(address, value);
            }
            break;
        case 3:
            if (!y.port_b_selected) break;
            y.register_file[0x100 + address] = value;
            if (address < 0x30)
                adpcm_write(address, value);
            else
                fm_register_write(0x100u + address, value);
            break;
    }
    return y.irq_line;
}

uint8_t ym2610_read(int port) {
    const Ym2610& y = ym2610;
    switch (port & 3) {
        case 0:
            return y.status & 0x83;
        case 1:
            // Only the SSG registers read back; 0xFF reads as the chip's ID.
            if (y.address_latch < 14) return y.register_file[y.address_latch];
            return y.address_latch == 0xFF ? 1 : 0;
        case 2:
            return y.adpcm_end_flags;
        default:
            return 0;
    }
}

void ym2610_update(int16_t* out, int n) {
    update(out, n, true);
}

void ym2610_update_uncoupled(int16_t* out, int n) {
    update(out, n, false);
}
