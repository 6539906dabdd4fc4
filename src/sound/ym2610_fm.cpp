// The YM2610's FM section: its registers, key on and off, and the synthesis of
// its four channels (phase generator with detune and phase modulation, envelope
// generator with SSG-EG, LFO, the eight algorithms with feedback).
#include <algorithm>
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

// The operator's output at its phase moved by modulation sine steps (the
// whole steps of a 16.16 phase offset, m >> 16, which is what adding the
// offset to the phase's whole part and keeping the upper half gives).
inline int32_t operator_output(uint32_t phase, uint32_t env, int32_t modulation) {
    const uint32_t index = ((phase >> 16) + static_cast<uint32_t>(modulation)) & 1023;
    const uint32_t p = env * 8 + ym2610_tables.sine_table[index];
    return p < LEVEL_TABLE_SIZE ? ym2610_tables.level_table[p] : 0;
}

inline bool rate_fires(uint32_t cnt, uint8_t shift) {
    return (cnt & ((1u << shift) - 1)) == 0;
}

inline int32_t rate_increment(uint32_t cnt, uint8_t shift, uint8_t select) {
    return env_increment[select + ((cnt >> shift) & 7)];
}

// Returns whether the step changed the operator's state or its inversion, after
// which the next step must run in full (see envelope_pass).
inline bool envelope_step(FmOperator& op, uint32_t cnt) {
    const uint8_t state = op.state;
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
        case ENV_DECAY: {
            const uint32_t before = static_cast<uint32_t>(op.attenuation);
            if (rate_fires(cnt, op.decay_shift)) {
                const int32_t inc = rate_increment(cnt, op.decay_shift, op.decay_select);
                op.attenuation += ssg ? 4 * inc : inc;
            }
            if (static_cast<uint32_t>(op.attenuation) >= op.sustain_level) {
                // The decay stops at the sustain level, not a step beyond it;
                // a level already past it (SL lowered during the decay) stays.
                if (before <= op.sustain_level)
                    op.attenuation = static_cast<int32_t>(op.sustain_level);
                op.state = ENV_SUSTAIN;
            }
            break;
        }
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
    return swap != 0 || op.state != state;
}

constexpr uint8_t NEVER_FIRES = 18 * 8;

inline uint32_t fire_bits(uint8_t shift, uint8_t select) {
    return select == NEVER_FIRES ? 0xFFFFFFFF : (1u << shift) - 1;
}

// The counter bits that must all be zero for the operator's current rate to
// fire. A rate of 0 (it adds nothing when it fires) and an operator that is off
// never fire.
inline uint32_t rate_mask(const FmOperator& op) {
    switch (op.state) {
        case ENV_ATTACK:
            return fire_bits(op.attack_shift, op.attack_select);
        case ENV_DECAY:
            return fire_bits(op.decay_shift, op.decay_select);
        case ENV_SUSTAIN:
            return fire_bits(op.sustain_shift, op.sustain_select);
        case ENV_RELEASE:
            return fire_bits(op.release_shift, op.release_select);
        default:
            return 0xFFFFFFFF;
    }
}

// Envelope steps in one pass at most: under 6 a frame at the lowest output rate.
constexpr int ENV_STEPS_PER_PASS = 6 * YM_CHUNK;

// What the four channels share over one pass: the LFO's output and the
// envelope clock of every frame.
struct PassInputs {
    std::array<int32_t, YM_CHUNK> amplitude;  // 0..126, 0 while the LFO is off
    std::array<uint8_t, YM_CHUNK> pm_value;   // 0..31
    // The frame before which each envelope step of the pass falls; step t
    // counts env_counter + 1 + t.
    std::array<uint16_t, ENV_STEPS_PER_PASS> env_step_frame;
    int env_steps;
    uint32_t env_counter;  // the envelope counter before the pass
    bool lfo_on;
};
PassInputs pass;

// Envelope outputs from here on give no sound at all.
constexpr uint32_t HEARD_BELOW = 832;

// operator_output gives 0 from there on without a test of its own: the level
// index starts past the table.
static_assert(HEARD_BELOW * 8 == LEVEL_TABLE_SIZE);

// The envelope outputs of a channel's four operators from a frame of the pass on.
struct EnvSegment {
    int32_t frame;
    std::array<uint32_t, 4> out;
};
std::array<EnvSegment, YM_CHUNK + 1> segments;

// Steps the envelopes of a channel's operators through the pass and lists where
// their outputs change; returns the number of changes.
//
// Most envelope steps change nothing: no operator's rate fires, so its
// attenuation stays and, once a step has run with this pass's total level and
// every change of state or inversion has been followed by another full step, so
// does its output. Such steps are skipped. The masks are 2^k - 1, so their AND is
// the smallest, and a count with any of its bits set fires none of the four.
int envelope_pass(FmOperator* op, int n) {
    const uint32_t base = pass.env_counter + 1;
    const uint32_t steps = static_cast<uint32_t>(pass.env_steps);
    bool full_step = true;
    uint32_t fire_mask = 0;
    std::array<uint32_t, 4> current{op[0].env_output, op[1].env_output, op[2].env_output,
                                    op[3].env_output};
    int count = 0;
    uint32_t t = 0;
    while (t < steps) {
        uint32_t cnt = base + t;
        if (!full_step && (cnt & fire_mask) != 0) {
            // On to the next count with the mask's bits clear.
            const uint32_t skip = ((cnt | fire_mask) + 1) - cnt;
            if (skip >= steps - t) break;
            t += skip;
            cnt += skip;
        }
        full_step = false;
        for (int s = 0; s < 4; ++s) full_step |= envelope_step(op[s], cnt);
        fire_mask = rate_mask(op[0]) & rate_mask(op[1]) & rate_mask(op[2]) & rate_mask(op[3]);
        const std::array<uint32_t, 4> now{op[0].env_output, op[1].env_output, op[2].env_output,
                                          op[3].env_output};
        const int frame = pass.env_step_frame[t];
        t += 1;
        if (now == current) continue;
        current = now;
        if (count > 0 && segments[count - 1].frame == frame)
            segments[count - 1].out = now;
        else
            segments[count++] = {frame, now};
    }
    segments[count].frame = n;
    return count;
}

// Whether no operator of the channel sounds in the whole pass (every envelope
// output, from the start and after each change, below hearing; AM only makes
// them quieter) and nothing is left in its feedback history or delay cell.
bool unheard_pass(const FmChannel& c, const std::array<uint32_t, 4>& start, int changes) {
    if ((c.history[0] | c.history[1] | c.delay_value) != 0) return false;
    const auto unheard = [](const std::array<uint32_t, 4>& e) {
        return std::min({e[0], e[1], e[2], e[3]}) >= HEARD_BELOW;
    };
    if (!unheard(start)) return false;
    for (int k = 0; k < changes; ++k)
        if (!unheard(segments[k].out)) return false;
    return true;
}

// The phase steps of a channel's operators with its F-number moved by the LFO's
// offset o.
std::array<uint32_t, 4> vibrato_steps(const FmChannel& c, int32_t o,
                                      const std::array<uint32_t, 4>& step) {
    if (o == 0) return step;
    const Ym2610& y = ym2610;
    const uint32_t bf = c.block_fnum * 2 + static_cast<uint32_t>(o);
    const uint32_t block = (bf & 0x7000) >> 12;
    const uint32_t f = bf & 0xFFF;
    const uint32_t kc = (block << 2) | fnum_key_table[f >> 8];
    const uint32_t fc = y.freq_table[f] >> (7 - block);
    std::array<uint32_t, 4> moved;
    for (int s = 0; s < 4; ++s) {
        const FmOperator& op = c.operators[s];
        moved[s] =
            ((fc + static_cast<uint32_t>(y.detune_steps[op.detune_row][kc])) * op.multiple) >> 1;
    }
    return moved;
}

// n samples of one channel, added into left and right through its pan masks.
// The algorithm is a template argument so that each one's routing compiles to
// plain arithmetic; AM is one too, being off in most voices.
template <int ALG, bool AM>
void render_channel(FmChannel& c, int32_t left_mask, int32_t right_mask, int32_t* left,
                    int32_t* right, int n) {
    constexpr AlgorithmTargets t = algorithm_targets[ALG];
    FmOperator* const op = c.operators.data();
    // Plain locals rather than arrays: they stay in registers.
    uint32_t e0 = op[0].env_output, e1 = op[1].env_output, e2 = op[2].env_output,
             e3 = op[3].env_output;
    const int changes = envelope_pass(op, n);
    const bool pm = pass.lfo_on && c.pm_depth != 0;
    if (ym2610_skip_silence && !pm && unheard_pass(c, {e0, e1, e2, e3}, changes)) {
        // Each sample would add nothing and leave the history at 0: only the
        // phases move (they wrap as they would sample by sample).
        for (FmOperator& o : c.operators) o.phase += o.phase_step * static_cast<uint32_t>(n);
        return;
    }

    int32_t h0 = c.history[0], h1 = c.history[1], delay = c.delay_value;
    uint32_t p0 = op[0].phase, p1 = op[1].phase, p2 = op[2].phase, p3 = op[3].phase;
    const std::array<uint32_t, 4> step{op[0].phase_step, op[1].phase_step, op[2].phase_step,
                                       op[3].phase_step};
    uint32_t s0 = step[0], s1 = step[1], s2 = step[2], s3 = step[3];
    const uint32_t m0 = op[0].am_mask, m1 = op[1].am_mask, m2 = op[2].am_mask, m3 = op[3].am_mask;
    const uint8_t am_shift = c.am_shift;
    const uint8_t fb_shift = c.feedback_shift;
    const int32_t* const pm_row =
        &ym2610_tables.pm_offset_table[((c.block_fnum & 0x7F0) >> 4) * 256 + c.pm_depth];
    const EnvSegment* segment = segments.data();
    int pm_value = -1;
    const int32_t fb_right = fb_shift ? 16 - fb_shift : 0;
    const int32_t fb_mask = fb_shift ? -1 : 0;

    // In runs of samples over which the envelope outputs and the vibrato's
    // steps hold, so that the inner loop keeps its values in registers.
    for (int i = 0; i < n;) {
        if (i == segment->frame) {
            e0 = segment->out[0];
            e1 = segment->out[1];
            e2 = segment->out[2];
            e3 = segment->out[3];
            ++segment;
        }
        int end = segment->frame;
        if (pm) {
            if (pass.pm_value[i] != pm_value) {
                // The LFO moves the channel's F-number; the stored steps stay.
                // The LFO's phase value holds for many samples, and so do these.
                pm_value = pass.pm_value[i];
                const std::array<uint32_t, 4> moved = vibrato_steps(c, pm_row[pm_value], step);
                s0 = moved[0];
                s1 = moved[1];
                s2 = moved[2];
                s3 = moved[3];
            }
            int j = i + 1;
            while (j < end && pass.pm_value[j] == pm_value) ++j;
            end = j;
        }
        for (; i < end; ++i) {
            uint32_t a0 = e0, a1 = e1, a2 = e2, a3 = e3;
            if constexpr (AM) {
                const uint32_t am = static_cast<uint32_t>(pass.amplitude[i] >> am_shift);
                a0 += am & m0;
                a1 += am & m1;
                a2 += am & m2;
                a3 += am & m3;
            }

            // Operator 1 reaches its target one sample after it is computed,
            // and feeds itself back through the sum of its last two outputs.
            std::array<int32_t, 6> acc{};
            acc[t.delay] = delay;
            const int32_t fb = h0 + h1;
            h0 = h1;
            if constexpr (ALG == 5)
                acc[FM_DELAY_CELL] = acc[FM_OP2_INPUT] = acc[FM_OP4_INPUT] = h0;
            else
                acc[t.op1] += h0;
            // Feedback moves the phase by fb << fb_shift, a modulator by its
            // output << 15, in 16.16; in whole sine steps:
            h1 = operator_output(p0, a0, (fb >> fb_right) & fb_mask);
            acc[t.op3] += operator_output(p1, a1, acc[FM_OP3_INPUT] >> 1);
            acc[t.op2] += operator_output(p2, a2, acc[FM_OP2_INPUT] >> 1);
            acc[FM_OUT] += operator_output(p3, a3, acc[FM_OP4_INPUT] >> 1);
            delay = acc[FM_DELAY_CELL];
            p0 += s0;
            p1 += s1;
            p2 += s2;
            p3 += s3;

            const int32_t out = acc[FM_OUT] >> 1;
            left[i] += out & left_mask;
            right[i] += out & right_mask;
        }
    }

    op[0].phase = p0;
    op[1].phase = p1;
    op[2].phase = p2;
    op[3].phase = p3;
    c.history = {h0, h1};
    c.delay_value = delay;
}

using ChannelRenderer = void (*)(FmChannel&, int32_t, int32_t, int32_t*, int32_t*, int);
constexpr std::array<std::array<ChannelRenderer, 8>, 2> channel_renderers{{
    {render_channel<0, false>, render_channel<1, false>, render_channel<2, false>,
     render_channel<3, false>, render_channel<4, false>, render_channel<5, false>,
     render_channel<6, false>, render_channel<7, false>},
    {render_channel<0, true>, render_channel<1, true>, render_channel<2, true>,
     render_channel<3, true>, render_channel<4, true>, render_channel<5, true>,
     render_channel<6, true>, render_channel<7, true>},
}};

}  // namespace

void fm_build_tables() {
    Ym2610Tables& t = ym2610_tables;
    for (int x = 0; x < 256; ++x) {
        const double m = std::floor(65536.0 / std::pow(2.0, (x + 1) / 256.0));
        int32_t n = static_cast<int32_t>(m);
        n = (n >> 5) + ((n >> 4) & 1);  // drops 5 bits, to nearest
        n *= 4;
        for (int i = 0; i < 13; ++i) {
            t.level_table[2 * x + 512 * i] = static_cast<int16_t>(n >> i);
            t.level_table[2 * x + 1 + 512 * i] = static_cast<int16_t>(-(n >> i));
        }
    }
    for (int i = 0; i < SINE_TABLE_SIZE; ++i) {
        const double m = std::sin((2 * i + 1) * std::numbers::pi / 1024);
        const double o =
            m > 0 ? 8 * std::log(1.0 / m) / std::log(2.0) : 8 * std::log(-1.0 / m) / std::log(2.0);
        int32_t n = static_cast<int32_t>(o * 64);
        n = (n >> 1) + (n & 1);
        t.sine_table[i] = static_cast<uint16_t>(2 * n + (m < 0 ? 1 : 0));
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

    pass.lfo_on = y.lfo_increment != 0;
    if (pass.lfo_on) {
        for (int i = 0; i < n; ++i) {
            y.lfo_counter += y.lfo_increment;
            const uint32_t p = (y.lfo_counter >> 24) & 127;
            pass.amplitude[i] = static_cast<int32_t>(p < 64 ? (p & 63) * 2 : 126 - (p & 63) * 2);
            pass.pm_value[i] = static_cast<uint8_t>(p >> 2);
        }
    } else {
        std::fill(pass.amplitude.begin(), pass.amplitude.begin() + n, 0);
    }
    pass.env_counter = y.env_counter;
    int steps = 0;
    for (int i = 0; i < n; ++i) {
        y.env_timer += y.env_timer_step;
        while (y.env_timer >= y.env_timer_period) {
            y.env_timer -= y.env_timer_period;
            if (steps < ENV_STEPS_PER_PASS) pass.env_step_frame[steps++] = static_cast<uint16_t>(i);
        }
    }
    pass.env_steps = steps;
    y.env_counter += static_cast<uint32_t>(steps);

    std::fill(left, left + n, 0);
    std::fill(right, right + n, 0);
    // The channels are independent of one another, so each renders the whole
    // pass in turn: the envelope, LFO and operators step exactly as they would
    // frame by frame.
    for (int ch : fm_channels) {
        FmChannel& c = y.channels[ch];
        const bool am = pass.lfo_on && c.am_shift < 8 &&
                        (c.operators[0].am_mask | c.operators[1].am_mask | c.operators[2].am_mask |
                         c.operators[3].am_mask);
        channel_renderers[am][c.algorithm](c, static_cast<int32_t>(y.pan_masks[2 * ch]),
                                           static_cast<int32_t>(y.pan_masks[2 * ch + 1]), left,
                                           right, n);
    }
}
