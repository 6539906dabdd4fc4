// The YM2610's FM section: its registers, key on and off, and the synthesis of
// its four channels (phase generator with detune and phase modulation, envelope
// generator with SSG-EG, LFO, the eight algorithms with feedback).
#include <cmath>
#include <numbers>

#include "sound/ym2610_internal.h"

namespace {

// The chip's four FM channels among the six channel records.
constexpr std::array<int, 4> fm_channels{1, 2, 4, 5};

// Operator 1, 3, 2 targets and the delay target, for each algorithm.
struct AlgorithmTargets {
    uint8_t op1, op3, op2, delay;
};
constexpr std::array<AlgorithmTargets, 8> algorithm_targets{{
    {FM_OP2_INPUT, FM_OP4_INPUT, FM_DELAY_CELL, FM_OP3_INPUT},
    {FM_DELAY_CELL, FM_OP4_INPUT, FM_DELAY_CELL, FM_OP3_INPUT},
    {FM_OP4_INPUT, FM_OP4_INPUT, FM_DELAY_CELL, FM_OP3_INPUT},
    {FM_OP2_INPUT, FM_OP4_INPUT, FM_DELAY_CELL, FM_OP4_INPUT},
    {FM_OP2_INPUT, FM_OP4_INPUT, FM_OUT, FM_DELAY_CELL},
    {FM_NOWHERE, FM_OUT, FM_OUT, FM_OP3_INPUT},  // operator 1 feeds 2, 3 and 4 itself
    {FM_OP2_INPUT, FM_OUT, FM_OUT, FM_DELAY_CELL},
    {FM_OUT, FM_OUT, FM_OUT, FM_DELAY_CELL},
}};

// In channel 2's three-slot mode, the three-slot frequency each slot takes
// (slot 3, operator 4, keeps the channel's own).
constexpr std::array<int, 3> three_slot_index{1, 0, 2};

constexpr uint32_t REFRESH_MARK = 0xFFFFFFFF;
constexpr uint8_t ATTACK_AT_ONCE = 17 * 8;

void mark_refresh(FmChannel& c) {
    c.operators[0].phase_step = REFRESH_MARK;
}

bool three_slot_mode(int ch) {
    return ch == 2 && (ym2610.mode & 0xC0) != 0;
}

uint32_t slot_base_step(int ch, int slot) {
    if (slot != 3 && three_slot_mode(ch))
        return ym2610.three_slot_base_step[three_slot_index[slot]];
    return ym2610.channels[ch].base_step;
}

uint8_t slot_key_code(int ch, int slot) {
    if (slot != 3 && three_slot_mode(ch)) return ym2610.three_slot_key_code[three_slot_index[slot]];
    return ym2610.channels[ch].key_code;
}

void set_attack(FmOperator& op) {
    const uint32_t r = op.attack_rate + op.ks_value;
    if (r < 94) {
        op.attack_shift = env_rate_shift[r];
        op.attack_select = env_rate_select[r];
    } else {
        op.attack_shift = 0;
        op.attack_select = ATTACK_AT_ONCE;
    }
}

// Rates are at most 94 and key-scale values at most 31, inside the 128 entries.
void set_rate(uint32_t rate, uint8_t ks_value, uint8_t& shift, uint8_t& select) {
    shift = env_rate_shift[rate + ks_value];
    select = env_rate_select[rate + ks_value];
}

void set_all_rates(FmOperator& op) {
    set_attack(op);
    set_rate(op.decay_rate, op.ks_value, op.decay_shift, op.decay_select);
    set_rate(op.sustain_rate, op.ks_value, op.sustain_shift, op.sustain_select);
    set_rate(op.release_rate, op.ks_value, op.release_shift, op.release_select);
}

uint32_t register_rate(uint8_t v) {
    return (v & 31) ? 32 + 2u * (v & 31) : 0;
}

void key_off(FmOperator& op) {
    if (!op.key) return;
    op.key = 0;
    if (op.state > ENV_RELEASE) op.state = ENV_RELEASE;
}

// F-number and block from a high latch and a low byte.
void frequency(uint8_t latch, uint8_t low, uint32_t& fnum, uint32_t& block) {
    fnum = ((latch & 7u) << 8) + low;
    block = latch >> 3;
}

// Phase steps and key-scaled rates of a channel whose frequency or multiple
// changed since the last pass.
void refresh_channel(int ch) {
    const Ym2610& y = ym2610;
    FmChannel& c = ym2610.channels[ch];
    for (int slot = 0; slot < 4; ++slot) {
        FmOperator& op = c.operators[slot];
        const uint32_t fc = slot_base_step(ch, slot);
        const uint8_t kc = slot_key_code(ch, slot);
        op.phase_step =
            ((fc + static_cast<uint32_t>(y.detune_steps[op.detune_row][kc])) * op.multiple) >> 1;
        const uint8_t k = static_cast<uint8_t>(kc >> op.ks_shift);
        if (k != op.ks_value) {
            op.ks_value = k;
            set_all_rates(op);
        }
    }
}

inline int32_t operator_output(uint32_t phase, uint32_t env, int32_t modulation) {
    const int32_t index =
        (static_cast<int32_t>((phase & 0xFFFF0000u) + static_cast<uint32_t>(modulation)) >> 16) &
        1023;
    const uint32_t p = env * 8 + static_cast<uint32_t>(ym2610_tables.sine_table[index]);
    return p < LEVEL_TABLE_SIZE ? ym2610_tables.level_table[p] : 0;
}

inline bool rate_fires(uint32_t cnt, uint8_t shift) {
    return (cnt & ((1u << shift) - 1)) == 0;
}

inline int32_t rate_increment(uint32_t cnt, uint8_t shift, uint8_t select) {
    return env_increment[select + ((cnt >> shift) & 7)];
}

void envelope_step(FmOperator& op, uint32_t cnt) {
    uint8_t swap = 0;
    const bool ssg = (op.ssg_shape & 8) != 0;
    switch (op.state) {
        case ENV_ATTACK:
            if (rate_fires(cnt, op.attack_shift))
                op.attenuation +=
                    (~op.attenuation * rate_increment(cnt, op.attack_shift, op.attack_select)) >> 4;
            if (op.attenuation <= 0) {
                op.attenuation = 0;
                op.state = ENV_DECAY;
            }
            break;
        case ENV_DECAY:
            if (rate_fires(cnt, op.decay_shift)) {
                const int32_t inc = rate_increment(cnt, op.decay_shift, op.decay_select);
                op.attenuation += ssg ? 4 * inc : inc;
            }
            if (static_cast<uint32_t>(op.attenuation) >= op.sustain_level) op.state = ENV_SUSTAIN;
            break;
        case ENV_SUSTAIN:
            if (rate_fires(cnt, op.sustain_shift)) {
                const int32_t inc = rate_increment(cnt, op.sustain_shift, op.sustain_select);
                op.attenuation += ssg ? 4 * inc : inc;
            }
            if (op.attenuation >= 1023) {
                op.attenuation = 1023;
                if (ssg) {
                    if (op.ssg_shape & 1) {
                        // Hold: swap once, then stay.
                        swap = (op.ssg_invert & 1) ? 0 : ((op.ssg_shape & 2) | 1);
                    } else {
                        op.state = ENV_ATTACK;
                        swap = op.ssg_shape & 2;
                    }
                }
            }
            break;
        case ENV_RELEASE:
            if (rate_fires(cnt, op.release_shift))
                op.attenuation += rate_increment(cnt, op.release_shift, op.release_select);
            if (op.attenuation >= 1023) {
                op.attenuation = 1023;
                op.state = ENV_OFF;
            }
            break;
        default:
            break;
    }
    // The inversion of SSG-EG turns the envelope over; the total level is added
    // after it, so a muted operator (TL 127) stays muted whatever its shape.
    uint32_t level = static_cast<uint32_t>(op.attenuation);
    if (ssg && (op.ssg_invert & 2)) level ^= 1023;
    op.env_output = op.total_level + level;
    op.ssg_invert ^= swap;
}

// One sample of one channel; returns its output.
int32_t channel_step(FmChannel& c, int32_t amplitude, uint32_t pm_value) {
    const Ym2610& y = ym2610;
    const uint32_t am = static_cast<uint32_t>(amplitude >> c.am_shift);
    std::array<int32_t, 6> acc{};
    acc[c.delay_target] = c.delay_value;
    FmOperator* const op = c.operators.data();

    // Operator 1 reaches its target one sample after it is computed, and feeds
    // itself back through the sum of its last two outputs.
    uint32_t env = op[0].env_output + (am & op[0].am_mask);
    const int32_t fb = c.history[0] + c.history[1];
    c.history[0] = c.history[1];
    if (c.algorithm == 5)
        acc[FM_DELAY_CELL] = acc[FM_OP2_INPUT] = acc[FM_OP4_INPUT] = c.history[0];
    else
        acc[c.targets[0]] += c.history[0];
    c.history[1] = 0;
    if (env < 832)
        c.history[1] =
            operator_output(op[0].phase, env, c.feedback_shift ? fb << c.feedback_shift : 0);

    env = op[1].env_output + (am & op[1].am_mask);  // operator 3
    if (env < 832) acc[c.targets[1]] += operator_output(op[1].phase, env, acc[FM_OP3_INPUT] << 15);
    env = op[2].env_output + (am & op[2].am_mask);  // operator 2
    if (env < 832) acc[c.targets[2]] += operator_output(op[2].phase, env, acc[FM_OP2_INPUT] << 15);
    env = op[3].env_output + (am & op[3].am_mask);  // operator 4
    if (env < 832) acc[FM_OUT] += operator_output(op[3].phase, env, acc[FM_OP4_INPUT] << 15);
    c.delay_value = acc[FM_DELAY_CELL];

    int32_t o = 0;
    if (c.pm_depth)
        o = ym2610_tables
                .pm_offset_table[((c.block_fnum & 0x7F0) >> 4) * 256 + c.pm_depth + pm_value];
    if (o == 0) {
        for (int s = 0; s < 4; ++s) op[s].phase += op[s].phase_step;
    } else {
        // The LFO moves the channel's F-number; the stored steps stay as they are.
        const uint32_t bf = c.block_fnum * 2 + static_cast<uint32_t>(o);
        const uint32_t block = (bf & 0x7000) >> 12;
        const uint32_t f = bf & 0xFFF;
        const uint32_t k = (block << 2) | fnum_key_table[f >> 8];
        const uint32_t fc = y.freq_table[f] >> (7 - block);
        for (int s = 0; s < 4; ++s)
            op[s].phase += ((fc + static_cast<uint32_t>(y.detune_steps[op[s].detune_row][k])) *
                            op[s].multiple) >>
                           1;
    }
    return acc[FM_OUT];
}

}  // namespace

void fm_build_tables() {
    Ym2610Tables& t = ym2610_tables;
    for (int x = 0; x < 256; ++x) {
        const double m = std::floor(65536.0 / std::pow(2.0, (x + 1) / 256.0));
        int32_t n = static_cast<int32_t>(m);
        n = (n >> 5) + ((n >> 4) & 1);  // drops 5 bits, to nearest
        n *= 4;
        for (int i = 0; i < 13; ++i) {
            t.level_table[2 * x + 512 * i] = n >> i;
            t.level_table[2 * x + 1 + 512 * i] = -(n >> i);
        }
    }
    for (int i = 0; i < SINE_TABLE_SIZE; ++i) {
        const double m = std::sin((2 * i + 1) * std::numbers::pi / 1024);
        const double o =
            m > 0 ? 8 * std::log(1.0 / m) / std::log(2.0) : 8 * std::log(-1.0 / m) / std::log(2.0);
        int32_t n = static_cast<int32_t>(o * 64);
        n = (n >> 1) + (n & 1);
        t.sine_table[i] = 2 * n + (m < 0 ? 1 : 0);
    }
    for (int d = 0; d < 8; ++d) {
        for (int f = 0; f < 128; ++f) {
            for (int s = 0; s < 8; ++s) {
                int32_t v = 0;
                for (int b = 0; b < 7; ++b)
                    if (f & (1 << b)) v += pm_output_table[b * 8 + d][s];
                v &= 255;
                const int base = f * 256 + d * 32;
                t.pm_offset_table[base + s] = v;
                t.pm_offset_table[base + (s ^ 7) + 8] = v;
                t.pm_offset_table[base + s + 16] = -v;
                t.pm_offset_table[base + (s ^ 7) + 24] = -v;
            }
        }
    }
}

void fm_reset() {
    Ym2610& y = ym2610;
    for (int d = 0; d < 4; ++d) {
        for (int k = 0; k < 32; ++k) {
            y.detune_steps[d][k] = static_cast<int32_t>(detune_table[d][k] * y.freqbase * 64);
            y.detune_steps[d + 4][k] = -y.detune_steps[d][k];
        }
    }
    for (int i = 0; i < 4096; ++i)
        y.freq_table[i] = static_cast<uint32_t>(static_cast<int32_t>(i * y.freqbase * 2048));
    for (int i = 0; i < 8; ++i)
        y.lfo_steps[i] = static_cast<uint32_t>(
            static_cast<int32_t>((1.0 / lfo_period_table[i]) * 16777216 * y.freqbase));

    y.env_timer = 0;
    y.env_counter = 0;
    y.lfo_counter = 0;
    for (FmChannel& c : y.channels) {
        c.base_step = 0;
        for (FmOperator& op : c.operators) {
            op.ssg_shape = 0;
            op.ssg_invert = 0;
            op.state = ENV_OFF;
            op.attenuation = 1023;
            op.env_output = 1023;
        }
    }
    for (uint32_t port : {0x000u, 0x100u})
        for (uint32_t r : {0xB6u, 0xB5u, 0xB4u}) fm_register_write(port + r, 0xC0);
    for (uint32_t r = 0xB2; r >= 0x30; --r)
        for (uint32_t port : {0x000u, 0x100u}) fm_register_write(port + r, 0);
}

void fm_mode_write(uint8_t address, uint8_t value) {
    Ym2610& y = ym2610;
    if (address == 0x22) {
        // The LFO counter keeps its place while the LFO is off.
        y.lfo_increment = (value & 8) ? y.lfo_steps[value & 7] : 0;
    } else if (address == 0x28) {
        int ch = value & 3;
        if (ch == 3) return;
        if (value & 4) ch += 3;
        FmChannel& c = y.channels[ch];
        static constexpr std::array<int, 4> slot_of_bit{0, 2, 1, 3};
        for (int bit = 0; bit < 4; ++bit) {
            if (value & (0x10 << bit))
                fm_key_on(c, slot_of_bit[bit]);
            else
                key_off(c.operators[slot_of_bit[bit]]);
        }
    }
}

void fm_key_on(FmChannel& channel, int slot) {
    FmOperator& op = channel.operators[slot];
    if (op.key) return;
    op.key = 1;
    op.phase = 0;
    op.state = ENV_ATTACK;
}

void fm_mode_changed(uint8_t old_mode) {
    // Channel 2's operators change frequencies when its three-slot mode turns.
    if ((old_mode ^ ym2610.mode) & 0xC0) mark_refresh(ym2610.channels[2]);
}

void fm_register_write(uint32_t address, uint8_t v) {
    Ym2610& y = ym2610;
    const int chn = address & 3;
    if (chn == 3) return;
    const bool port_b = (address & 0x100) != 0;
    const int ch = chn + (port_b ? 3 : 0);
    const int slot = (address >> 2) & 3;
    FmChannel& c = y.channels[ch];
    FmOperator& op = c.operators[slot];
    switch (address & 0xF0) {
        case 0x30:
            op.multiple = (v & 15) ? (v & 15) * 2u : 1u;
            op.detune_row = (v >> 4) & 7;
            mark_refresh(c);
            break;
        case 0x40:
            op.total_level = (v & 0x7Fu) * 8;  // heard from the next envelope step
            break;
        case 0x50: {
            op.attack_rate = register_rate(v);
            const uint8_t shift = static_cast<uint8_t>(3 - (v >> 6));
            if (shift != op.ks_shift) {
                // A new key scaling applies to all four rates at once, the new
                // attack rate included, whatever the key code.
                op.ks_shift = shift;
                op.ks_value = static_cast<uint8_t>(slot_key_code(ch, slot) >> shift);
                set_all_rates(op);
                mark_refresh(c);
            } else {
                set_attack(op);
            }
            break;
        }
        case 0x60:
            op.decay_rate = register_rate(v);
            set_rate(op.decay_rate, op.ks_value, op.decay_shift, op.decay_select);
            op.am_mask = (v & 0x80) ? 0xFFFFFFFFu : 0;
            break;
        case 0x70:
            op.sustain_rate = register_rate(v);
            set_rate(op.sustain_rate, op.ks_value, op.sustain_shift, op.sustain_select);
            break;
        case 0x80:
            op.sustain_level = sustain_table[v >> 4];
            op.release_rate = 34 + 4u * (v & 15);
            set_rate(op.release_rate, op.ks_value, op.release_shift, op.release_select);
            break;
        case 0x90:
            op.ssg_shape = v & 15;
            op.ssg_invert = (v & 4) >> 1;
            break;
        case 0xA0: {
            uint32_t fnum = 0, block = 0;
            switch (slot) {
                case 0:
                    frequency(y.fnum_high_latch, v, fnum, block);
                    c.key_code = static_cast<uint8_t>((block << 2) | fnum_key_table[fnum >> 7]);
                    c.base_step = y.freq_table[2 * fnum] >> (7 - block);
                    c.block_fnum = (block << 11) | fnum;
                    mark_refresh(c);
                    break;
                case 1:
                    y.fnum_high_latch = v & 0x3F;
                    break;
                case 2:
                    if (port_b) break;
                    frequency(y.three_slot_latch, v, fnum, block);
                    y.three_slot_key_code[chn] =
                        static_cast<uint8_t>((block << 2) | fnum_key_table[fnum >> 7]);
                    y.three_slot_base_step[chn] = y.freq_table[2 * fnum] >> (7 - block);
                    mark_refresh(y.channels[2]);
                    break;
                default:
                    if (!port_b) y.three_slot_latch = v & 0x3F;
                    break;
            }
            break;
        }
        case 0xB0:
            if (slot == 0) {
                c.algorithm = v & 7;
                const int fb = (v >> 3) & 7;
                c.feedback_shift = static_cast<uint8_t>(fb ? fb + 6 : 0);
                const AlgorithmTargets& t = algorithm_targets[c.algorithm];
                c.targets = {t.op1, t.op3, t.op2, FM_OUT};
                c.delay_target = t.delay;
            } else if (slot == 1) {
                c.pm_depth = (v & 7) * 32;
                c.am_shift = ams_shift_table[(v >> 4) & 3];
                y.pan_masks[2 * ch] = (v & 0x80) ? 0xFFFFFFFFu : 0;
                y.pan_masks[2 * ch + 1] = (v & 0x40) ? 0xFFFFFFFFu : 0;
            }
            break;
        default:
            break;
    }
}

void fm_render(int32_t* left, int32_t* right, int n) {
    Ym2610& y = ym2610;
    for (int ch : fm_channels)
        if (y.channels[ch].operators[0].phase_step == REFRESH_MARK) refresh_channel(ch);

    for (int i = 0; i < n; ++i) {
        int32_t amplitude = 0;
        uint32_t pm_value = 0;
        if (y.lfo_increment) {
            y.lfo_counter += y.lfo_increment;
            const uint32_t p = (y.lfo_counter >> 24) & 127;
            amplitude = static_cast<int32_t>(p < 64 ? (p & 63) * 2 : 126 - (p & 63) * 2);
            pm_value = p >> 2;
        }

        y.env_timer += y.env_timer_step;
        while (y.env_timer >= y.env_timer_period) {
            y.env_timer -= y.env_timer_period;
            y.env_counter += 1;
            for (int ch : fm_channels)
                for (FmOperator& op : y.channels[ch].operators) envelope_step(op, y.env_counter);
        }

        int32_t l = 0, r = 0;
        for (int ch : fm_channels) {
            const int32_t out = channel_step(y.channels[ch], amplitude, pm_value) >> 1;
            l += out & static_cast<int32_t>(y.pan_masks[2 * ch]);
            r += out & static_cast<int32_t>(y.pan_masks[2 * ch + 1]);
        }
        left[i] = l;
        right[i] = r;
    }
}
