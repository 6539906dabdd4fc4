// The YM2610's SSG: three square-wave tones, one noise generator and one
// envelope, mixed to one mono value per output frame. The SSG runs at a quarter
// of the master clock; its counters count in units of 1/32768 of an output frame.
#include <type_traits>

#include "sound/ym2610_internal.h"

namespace {

constexpr int32_t FRAME_UNITS = 32768;

// A new period takes over from the time already counted.
void set_period(int32_t& period, int32_t& count, int32_t value) {
    count += value - period;
    period = value;
    if (count <= 0) count = 1;
}

void envelope_to_channels(SsgUnit& s) {
    for (int k = 0; k < 3; ++k)
        if (s.env_mode[k]) s.volume[k] = s.env_volume;
}

// An envelope step that has come due: the counter reloaded, the position moved
// on, then held or wrapped by the shape's bits.
inline void envelope_advance(SsgUnit& s) {
    do {
        s.env_count += s.env_period;
        s.env_position -= 1;
    } while (s.env_count <= 0);
    if (s.env_position < 0) {
        if (s.hold) {
            if (s.alternate) s.attack ^= 0x1F;
            s.holding = 1;
            s.env_position = 0;
        } else {
            if (s.alternate && (s.env_position & 0x20)) s.attack ^= 0x1F;
            s.env_position &= 0x1F;
        }
    }
    s.env_volume = s.volume_table[s.env_position ^ s.attack];
}

// The counters of one tone channel over a slice of a frame in which the noise
// does not change. When sound passes (Heard), on counts the time the square
// wave is high; otherwise only the tone runs.
template <bool Heard>
inline void tone_slice(int32_t& count, int32_t period, uint8_t& out, int32_t& on, int32_t next) {
    if (Heard && out) on += count;
    count -= next;
    while (count <= 0) {
        count += period;
        if (count > 0) {
            out ^= 1;
            if (Heard && out) on += period;
            break;
        }
        count += period;
        if (Heard) on += period;
    }
    if (Heard && out) on -= count;
}

}  // namespace

void ssg_build_tables() {
    // 32 steps of 1.5 dB below full scale; step 0 is silence.
    double x = 32767.0;
    for (int i = 31; i >= 1; --i) {
        ym2610.ssg.volume_table[i] = static_cast<uint32_t>(static_cast<int32_t>(x + 0.5));
        x *= 0.8413951419545804;
    }
    ym2610.ssg.volume_table[0] = 0;
}

void ssg_reset() {
    SsgUnit& s = ym2610.ssg;
    const int32_t ssg_clock = (ym2610.clock * 2) / 8;
    s.step = ssg_clock > 0 ? static_cast<uint32_t>(
                                 static_cast<int32_t>(ym2610.rate * 262144.0 * (1.0 / ssg_clock)))
                           : 0;
    s.noise_shift = 1;
    s.output = {0, 0, 0};
    s.noise_output = 0xFF;
    for (int r = 0; r < 14; ++r) ssg_write(r, 0);
}

void ssg_write(int reg, uint8_t value) {
    SsgUnit& s = ym2610.ssg;
    std::array<uint8_t, 512>& regs = ym2610.register_file;
    const int32_t step = static_cast<int32_t>(s.step);
    regs[reg] = value;
    switch (reg) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5: {
            const int p = reg / 2;
            regs[2 * p + 1] &= 0x0F;
            int32_t period = (regs[2 * p] + 256 * regs[2 * p + 1]) * step;
            if (period == 0) period = step;  // period 0 plays as 1
            set_period(s.period[p], s.count[p], period);
            break;
        }
        case 6: {
            // The noise shifts once every 16 x NP clocks, as a tone of period NP
            // completes a whole cycle (two of its 8 x TP half periods).
            regs[6] &= 0x1F;
            int32_t period = 2 * regs[6] * step;
            if (period == 0) period = 2 * step;
            set_period(s.noise_period, s.noise_count, period);
            break;
        }
        case 8:
        case 9:
        case 10: {
            const int k = reg - 8;
            regs[reg] &= 0x1F;
            s.env_mode[k] = regs[reg] & 0x10;
            if (s.env_mode[k])
                s.volume[k] = s.env_volume;
            else
                s.volume[k] = (regs[reg] & 15) ? s.volume_table[(regs[reg] & 15) * 2 + 1] : 0;
            break;
        }
        case 11:
        case 12: {
            int32_t period = (regs[11] + 256 * regs[12]) * step;
            if (period == 0) period = step / 2;  // period 0 runs twice as fast as 1
            set_period(s.env_period, s.env_count, period);
            break;
        }
        case 13: {
            regs[13] &= 0x0F;
            const uint8_t shape = regs[13];
            s.attack = (shape & 4) ? 0x1F : 0;
            if (!(shape & 8)) {
                // Shapes 0-7 go once and end silent.
                s.hold = 1;
                s.alternate = s.attack;
            } else {
                s.hold = shape & 1;
                s.alternate = shape & 2;
            }
            s.env_count = s.env_period;
            s.env_position = 31;
            s.holding = 0;
            s.env_volume = s.volume_table[31 ^ s.attack];
            envelope_to_channels(s);
            break;
        }
        default:  // 7 (enable) is read by the renderer; 14 and 15 are stored only
            break;
    }
}

namespace {

// The frames of one pass. Noisy has bit k set when channel k takes the noise:
// only those channels' counters need the frame cut where the noise changes; the
// others count the whole frame at once, which gives the same times.
template <int Noisy>
void ssg_pass(SsgUnit& s, uint8_t enable, int32_t* left, int32_t* right, int n) {
    std::array<int32_t, 3> count = s.count;
    const std::array<int32_t, 3> period = s.period;
    std::array<uint8_t, 3> out = s.output;
    int32_t noise_count = s.noise_count;
    const int32_t noise_period = s.noise_period;
    int32_t noise_shift = s.noise_shift;
    uint8_t noise_output = s.noise_output;
    uint8_t noise_mask = s.noise_mask;

    for (int i = 0; i < n; ++i) {
        std::array<int32_t, 3> on{0, 0, 0};
        const auto quiet_channel = [&](auto k) {
            if constexpr (!(Noisy & (1 << k)))
                tone_slice<true>(count[k], period[k], out[k], on[k], FRAME_UNITS);
        };
        quiet_channel(std::integral_constant<int, 0>{});
        quiet_channel(std::integral_constant<int, 1>{});
        quiet_channel(std::integral_constant<int, 2>{});
        int32_t left_units = FRAME_UNITS;
        do {
            const int32_t next = noise_count <= left_units ? noise_count : left_units;
            const auto noisy_channel = [&](auto k) {
                if constexpr ((Noisy & (1 << k)) != 0) {
                    if (noise_mask & (8 << k))
                        tone_slice<true>(count[k], period[k], out[k], on[k], next);
                    else
                        tone_slice<false>(count[k], period[k], out[k], on[k], next);
                }
            };
            noisy_channel(std::integral_constant<int, 0>{});
            noisy_channel(std::integral_constant<int, 1>{});
            noisy_channel(std::integral_constant<int, 2>{});
            noise_count -= next;
            if (noise_count <= 0) {
                if ((noise_shift + 1) & 2) {
                    noise_output = static_cast<uint8_t>(~noise_output);
                    noise_mask = noise_output | enable;
                }
                if (noise_shift & 1) noise_shift ^= 0x24000;
                noise_shift >>= 1;
                noise_count += noise_period;
            }
            left_units -= next;
        } while (left_units > 0);

        if (!s.holding) {
            s.env_count -= FRAME_UNITS;
            if (s.env_count <= 0) {
                envelope_advance(s);
                envelope_to_channels(s);
            }
        }
        const int32_t v = static_cast<int32_t>((static_cast<uint32_t>(on[0]) * s.volume[0] +
                                                static_cast<uint32_t>(on[1]) * s.volume[1] +
                                                static_cast<uint32_t>(on[2]) * s.volume[2]) /
                                               98304);
        left[i] += v;
        right[i] += v;
    }

    s.count = count;
    s.output = out;
    s.noise_count = noise_count;
    s.noise_shift = noise_shift;
    s.noise_output = noise_output;
    s.noise_mask = noise_mask;
}

// A pass in which no channel is heard (all three levels 0): the counters are
// moved on in one go, the noise generator shifts as often as it would have,
// and the envelope steps frame by frame as in ssg_pass; nothing is added.
void silent_pass(SsgUnit& s, uint8_t enable, int n) {
    const int32_t span = n * FRAME_UNITS;
    // ssg_render moved every counter that would reach 0 on past the pass.
    for (int k = 0; k < 3; ++k) s.count[k] -= span;
    s.noise_count -= span;
    while (s.noise_count <= 0) {
        if ((s.noise_shift + 1) & 2) {
            s.noise_output = static_cast<uint8_t>(~s.noise_output);
            s.noise_mask = s.noise_output | enable;
        }
        if (s.noise_shift & 1) s.noise_shift ^= 0x24000;
        s.noise_shift >>= 1;
        s.noise_count += s.noise_period;
    }
    for (int i = 0; i < n && !s.holding; ++i) {
        s.env_count -= FRAME_UNITS;
        if (s.env_count > 0) continue;
        envelope_advance(s);
    }
}

using SsgPass = void (*)(SsgUnit&, uint8_t, int32_t*, int32_t*, int);
constexpr std::array<SsgPass, 8> ssg_passes{ssg_pass<0>, ssg_pass<1>, ssg_pass<2>, ssg_pass<3>,
                                            ssg_pass<4>, ssg_pass<5>, ssg_pass<6>, ssg_pass<7>};

}  // namespace

void ssg_render(int32_t* left, int32_t* right, int n) {
    SsgUnit& s = ym2610.ssg;
    // Without a step (no clock or no rate) no counter could ever run down.
    if (s.step < 2) return;
    const uint8_t* regs = ym2610.register_file.data();
    const uint8_t enable = regs[7];
    // Counters that cannot sound in this pass are moved on past it, so that
    // they neither wrap nor toggle.
    const int32_t span = n * FRAME_UNITS;
    for (int k = 0; k < 3; ++k) {
        if (enable & (1 << k)) {
            s.output[k] = 1;
            if (s.count[k] <= span) s.count[k] += span;
        } else if (regs[8 + k] == 0 && s.count[k] <= span) {
            s.count[k] += span;
        }
    }
    if ((enable & 0x38) == 0x38 && s.noise_count <= span) s.noise_count += span;
    s.noise_mask = s.noise_output | enable;
    if (ym2610_skip_silence && (regs[8] | regs[9] | regs[10]) == 0)
        silent_pass(s, enable, n);
    else
        ssg_passes[(~enable >> 3) & 7](s, enable, left, right, n);
}
