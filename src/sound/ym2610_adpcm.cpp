// The YM2610's six ADPCM-A channels: 4-bit ADPCM samples from the sample
// memory, decoded at the master clock / 432 (18518.5 Hz), with their end flags.
#include <algorithm>

#include "sound/ym2610_internal.h"

namespace {

constexpr uint32_t NIBBLE_MASK = 0x1FFFFF;  // the 2 MiB nibble space of 24-bit byte addresses

uint32_t adpcm_step() {
    // Computed through single precision: 55039 at 22050 Hz.
    return static_cast<uint32_t>(static_cast<int32_t>(
        static_cast<double>(static_cast<float>(ym2610.freqbase) * 65536.0f) * (1.0 / 3)));
}

void update_volume(AdpcmAChannel& a) {
    const int v = ym2610.adpcm_total_level + a.instrument_level;
    if (v < 63) {
        a.volume_multiplier = static_cast<int8_t>(15 - (v & 7));
        a.volume_shift = static_cast<uint8_t>(1 + (v >> 3));
    } else {
        a.volume_multiplier = 0;
        a.volume_shift = 0;
    }
    a.output = ((a.accumulator * a.volume_multiplier) >> a.volume_shift) & ~3;
}

void key_on(AdpcmAChannel& a) {
    a.step = ym2610.adpcm_step;
    a.nibble_address = a.start * 2;
    a.step_acc = 0;
    a.accumulator = 0;
    a.step_index = 0;
    a.output = 0;
    a.playing = a.start < ym2610.pcm_size ? 1 : 0;
}

// Outputs of the nibbles decoded in one pass of a channel; entry 0 is the
// output the channel had before it. Room for the nibbles of YM_CHUNK frames at
// the lowest output rate the chip takes (under 5 nibbles a frame).
constexpr uint32_t DECODE_CAPACITY = 8 * YM_CHUNK;
std::array<int32_t, DECODE_CAPACITY + 1> decoded;

// Decodes count nibbles of the channel into decoded[1..count].
void decode(AdpcmAChannel& a, uint32_t count) {
    const Ym2610& y = ym2610;
    const Ym2610Tables& t = ym2610_tables;
    const int32_t multiplier = a.volume_multiplier;
    const int shift = a.volume_shift;
    const uint8_t* const pcm = y.pcm;
    const uint32_t pcm_size = y.pcm_size;
    const int32_t* const diff = t.adpcm_diff_table.data();
    const uint16_t* const next_index = t.adpcm_next_index.data();
    int32_t* const out = decoded.data();
    uint32_t address = a.nibble_address;
    int32_t accumulator = a.accumulator;
    int32_t index = a.step_index;
    uint8_t current = a.current_byte;
    out[0] = a.output;
    uint32_t j = 0;
    const auto play = [&](uint32_t nibble) {
        // A 12-bit accumulator: it wraps as the chip's does.
        const uint32_t entry = static_cast<uint32_t>(index) + nibble;
        accumulator =
            static_cast<int32_t>(static_cast<uint32_t>(accumulator + diff[entry]) << 20) >> 20;
        index = next_index[entry];
        out[++j] = ((accumulator * multiplier) >> shift) & ~3;
    };
    const auto fetch = [&] {
        const uint32_t byte_address = (address >> 1) & 0xFFFFF;
        current = byte_address < pcm_size ? pcm[byte_address] : 0;
    };
    // High nibble first, then the low one of the byte already read.
    if (count > 0 && (address & 1)) {
        play(current & 15);
        address += 1;
    }
    while (count - j >= 2) {
        fetch();
        play(current >> 4);
        play(current & 15);
        address += 2;
    }
    if (count > j) {
        fetch();
        play(current >> 4);
        address += 1;
    }
    a.nibble_address = address;
    a.accumulator = accumulator;
    a.step_index = index;
    a.current_byte = current;
}

// Renders one channel for n frames into its destination, Dest being its bit
// 1 (left) and bit 0 (right). The nibbles due in the pass are decoded first,
// up to the end byte, then spread over the frames.
template <int Dest>
void block_render(AdpcmAChannel& a, int32_t* left, int32_t* right, int n) {
    const uint32_t due = (a.step_acc + static_cast<uint32_t>(n) * a.step) >> 16;
    const uint32_t before_end = (a.end * 2 - a.nibble_address) & NIBBLE_MASK;
    const uint32_t count = std::min({due, before_end, DECODE_CAPACITY});
    decode(a, count);
    const uint32_t step = a.step;
    const int32_t* const out = decoded.data();
    uint32_t step_acc = a.step_acc;
    uint32_t taken = 0;
    int i = 0;
    for (; i < n; ++i) {
        step_acc += step;
        taken += step_acc >> 16;
        step_acc &= 0xFFFF;
        if (taken > count) break;
        const int32_t output = out[taken];
        if constexpr (Dest & 2) left[i] += output;
        if constexpr (Dest & 1) right[i] += output;
    }
    a.step_acc = step_acc;
    a.output = decoded[std::min(taken, count)];
    if (i < n) {
        // The end byte itself is never played; the channel adds nothing from
        // the frame that reaches it.
        a.playing = 0;
        ym2610.adpcm_end_flags |= a.end_mask;
    }
}

template <int Dest>
void channel_render(AdpcmAChannel& a, int32_t* left, int32_t* right, int n) {
    while (n > 0 && a.playing) {
        // A block short enough for its nibbles to fit the decoding buffer (a
        // whole pass, at any output rate the chip takes).
        int m = n;
        while (m > 1 && (a.step_acc + static_cast<uint64_t>(m) * a.step) >> 16 > DECODE_CAPACITY)
            m /= 2;
        block_render<Dest>(a, left, right, m);
        left += m;
        right += m;
        n -= m;
    }
}

}  // namespace

void adpcm_build_tables() {
    for (int s = 0; s < 49; ++s) {
        for (int v = 0; v < 16; ++v) {
            const int32_t d = ((v & 7) * 2 + 1) * adpcm_step_sizes[s] / 8;
            ym2610_tables.adpcm_diff_table[s * 16 + v] = (v & 8) ? -d : d;
            const int next = s * 16 + adpcm_index_shift[v & 7];
            ym2610_tables.adpcm_next_index[s * 16 + v] = static_cast<uint16_t>(next < 0     ? 0
                                                                               : next > 768 ? 768
                                                                                            : next);
        }
    }
}

void adpcm_reset() {
    Ym2610& y = ym2610;
    y.adpcm_step = adpcm_step();
    for (int ch = 0; ch < 6; ++ch) {
        AdpcmAChannel& a = y.adpcm[ch];
        a = AdpcmAChannel{};
        a.step = y.adpcm_step;
        a.end_mask = static_cast<uint8_t>(1 << ch);
        a.destination = 3;
    }
    y.adpcm_end_flags = 0;
    y.adpcm_total_level = 63;  // silent until register 0x01 is written
}

void adpcm_write(int reg, uint8_t v) {
    Ym2610& y = ym2610;
    const std::array<uint8_t, 512>& regs = y.register_file;
    const int ch = reg & 7;
    switch (reg >> 3) {
        case 0:
            if (reg == 0x00) {
                for (int c = 0; c < 6; ++c) {
                    if (!(v & (1 << c))) continue;
                    if (v & 0x80)
                        y.adpcm[c].playing = 0;
                    else
                        key_on(y.adpcm[c]);
                }
            } else if (reg == 0x01) {
                y.adpcm_total_level = (v & 0x3F) ^ 0x3F;
                for (AdpcmAChannel& a : y.adpcm) update_volume(a);
            }
            break;
        case 1:  // 0x08-0x0D: level and pan
            if (ch < 6) {
                AdpcmAChannel& a = y.adpcm[ch];
                a.instrument_level = (v & 0x1F) ^ 0x1F;
                a.destination = (v >> 6) & 3;
                update_volume(a);
            }
            break;
        case 2:  // 0x10-0x15 start low
        case 3:  // 0x18-0x1D start high
            if (ch < 6)
                y.adpcm[ch].start = ((uint32_t{regs[0x118 + ch]} << 8) | regs[0x110 + ch]) << 8;
            break;
        case 4:  // 0x20-0x25 end low
        case 5:  // 0x28-0x2D end high
            if (ch < 6)
                y.adpcm[ch].end =
                    (((uint32_t{regs[0x128 + ch]} << 8) | regs[0x120 + ch]) << 8) + 0xFF;
            break;
        default:
            break;
    }
}

void adpcm_flag_control(uint8_t value) {
    Ym2610& y = ym2610;
    for (int ch = 0; ch < 6; ++ch) y.adpcm[ch].end_mask = static_cast<uint8_t>(~value & (1 << ch));
    y.adpcm_end_flags &= static_cast<uint8_t>(~value);
}

void adpcm_render(int32_t* left, int32_t* right, int n) {
    for (AdpcmAChannel& a : ym2610.adpcm) {
        if (!a.playing) continue;
        switch (a.destination) {
            case 1:
                channel_render<1>(a, left, right, n);
                break;
            case 2:
                channel_render<2>(a, left, right, n);
                break;
            case 3:
                channel_render<3>(a, left, right, n);
                break;
            default:
                channel_render<0>(a, left, right, n);  // heard nowhere, but it plays on
                break;
        }
    }
}
