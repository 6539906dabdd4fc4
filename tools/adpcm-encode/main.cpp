// adpcm-encode: turns 16-bit mono samples (raw, little-endian, at the chip's
// ADPCM-A rate of 8 MHz / 432, about 18519 Hz) into the YM2610's ADPCM-A
// nibbles, padded with encoded silence to whole 256-byte blocks, the unit of
// the chip's start and end registers.
//
//   adpcm-encode INPUT.raw OUTPUT.pcm [INCLUDE.asm]
//
// INCLUDE.asm, when given, is a line for the Z80 assembler naming the
// sample's length: "adpcm_blocks: equ N".
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "common/memory.h"
#include "sound/ym2610_internal.h"

namespace {

constexpr size_t BLOCK = 256;

// The chip's decoder, run forwards: for each sample the nibble whose decoded
// value comes nearest, never one that would wrap the decoder's 12-bit
// accumulator.
struct Encoder {
    int32_t accumulator = 0;
    int32_t index = 0;  // into adpcm_step_sizes

    uint8_t encode(int32_t target) {
        uint8_t best = 0;
        int32_t best_value = accumulator, best_error = INT32_MAX;
        for (uint8_t n = 0; n < 16; ++n) {
            const int32_t step = adpcm_step_sizes[static_cast<size_t>(index)];
            const int32_t d = ((n & 7) * 2 + 1) * step / 8;
            const int32_t value = accumulator + ((n & 8) ? -d : d);
            if (value < -2048 || value > 2047) continue;
            const int32_t error = std::abs(value - target);
            if (error < best_error) {
                best = n;
                best_error = error;
                best_value = value;
            }
        }
        accumulator = best_value;
        index = std::clamp(index + adpcm_index_shift[best & 7] / 16, 0, 48);
        return best;
    }
};

std::vector<uint8_t> adpcm_a_encode(const std::vector<int16_t>& samples) {
    // At least one block, and whole blocks: the rest is silence.
    const size_t nibbles =
        std::max<size_t>(1, (samples.size() + 2 * BLOCK - 1) / (2 * BLOCK)) * 2 * BLOCK;
    std::vector<uint8_t> bytes(nibbles / 2, 0);
    Encoder e;
    for (size_t i = 0; i < nibbles; ++i) {
        // The decoder works on 12 bits.
        const int32_t target = i < samples.size() ? samples[i] / 16 : 0;
        const uint8_t n = e.encode(target);
        bytes[i / 2] |= static_cast<uint8_t>((i & 1) ? n : n << 4);
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: adpcm-encode INPUT.raw OUTPUT.pcm [INCLUDE.asm]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "adpcm-encode: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::vector<uint8_t> raw((std::istreambuf_iterator<char>(in)), {});
    // A lone last byte is half a sample: dropped.
    std::vector<int16_t> samples(raw.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
    const std::vector<uint8_t> pcm = adpcm_a_encode(samples);
    if (pcm.size() > PCM_RAM_SIZE) {
        std::fprintf(stderr, "adpcm-encode: %s makes %zu bytes, more than the %zu of PCM RAM\n",
                     argv[1], pcm.size(), PCM_RAM_SIZE);
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "adpcm-encode: cannot write %s\n", argv[2]);
        return 1;
    }
    if (argc == 4) {
        std::ofstream inc(argv[3]);
        inc << "; Made by adpcm-encode from " << argv[1] << ".\n"
            << "adpcm_blocks: equ " << pcm.size() / BLOCK << "\n";
        if (!inc.flush()) {
            std::fprintf(stderr, "adpcm-encode: cannot write %s\n", argv[3]);
            return 1;
        }
    }
    return 0;
}
