// The YM2610's six ADPCM-A channels: 4-bit ADPCM samples from the sample
// memory, decoded at the master clock / 432 (18518.5 Hz), with their end flags.
#include "sound/ym2610_internal.h"

namespace {

constexpr uint32_t NIBBLE_MASK = 0x1FFFFF;  // the 2 MiB nibble space of 24-bit byte addresses

uint32_t adpcm_step() {
    // The chip computes it through single precision; kept so for the same rounding.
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
    a.step = adpcm_step();
    a.nibble_address = a.start * 2;
    a.step_acc = 0;
    a.accumulator = 0;
    a.step_index = 0;
    a.output = 0;
    a.playing = a.start < ym2610.pcm_size ? 1 : 0;
}

uint8_t sample_byte(uint32_t address) {
    const Ym2610& y = ym2610;
    return address < y.pcm_size ? y.pcm[address] : 0;
}

// Renders one channel for n frames into its destination.
void channel_render(int ch, int32_t* left, int32_t* right, int n) {
    Ym2610& y = ym2610;
    AdpcmAChannel& a = y.adpcm[ch];
    const uint32_t end_nibble = (a.end * 2) & NIBBLE_MASK;
    const int32_t* const diff = ym2610_tables.adpcm_diff_table.data();
    int32_t* const to_left = (a.destination & 2) ? left : nullptr;
    int32_t* const to_right = (a.destination & 1) ? right : nullptr;
    for (int i = 0; i < n; ++i) {
        a.step_acc += a.step;
        if (a.step_acc >= 0x10000) {
            uint32_t k = a.step_acc >> 16;
            a.step_acc &= 0xFFFF;
            do {
                if ((a.nibble_address & NIBBLE_MASK) == end_nibble) {
                    // The end byte itself is never played.
                    a.playing = 0;
                    y.adpcm_end_flags |= a.end_mask;
                    return;
                }
                uint32_t nibble;
                if (!(a.nibble_address & 1)) {
                    a.current_byte = sample_byte((a.nibble_address >> 1) & 0xFFFFF);
                    nibble = a.current_byte >> 4;
                } else {
                    nibble = a.current_byte & 15;
                }
                a.nibble_address += 1;
                // A 12-bit accumulator: it wraps as the chip's does.
                const int32_t sum = a.accumulator + diff[a.step_index + nibble];
                a.accumulator = ((sum & 0xFFF) ^ 0x800) - 0x800;
                a.step_index += adpcm_index_shift[nibble & 7];
                if (a.step_index < 0) a.step_index = 0;
                if (a.step_index > 768) a.step_index = 768;
            } while (--k);
            a.output = ((a.accumulator * a.volume_multiplier) >> a.volume_shift) & ~3;
        }
        if (to_left) to_left[i] += a.output;
        if (to_right) to_right[i] += a.output;
    }
}

}  // namespace

void adpcm_build_tables() {
    for (int s = 0; s < 49; ++s) {
        for (int v = 0; v < 16; ++v) {
            const int32_t d = ((v & 7) * 2 + 1) * adpcm_step_sizes[s] / 8;
            ym2610_tables.adpcm_diff_table[s * 16 + v] = (v & 8) ? -d : d;
        }
    }
}

void adpcm_reset() {
    Ym2610& y = ym2610;
    for (int ch = 0; ch < 6; ++ch) {
        AdpcmAChannel& a = y.adpcm[ch];
        a = AdpcmAChannel{};
        a.step = adpcm_step();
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
    for (int ch = 0; ch < 6; ++ch)
        if (ym2610.adpcm[ch].playing) channel_render(ch, left, right, n);
}
