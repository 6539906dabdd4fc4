// Renders a busy scene through ym2610_update, for instruction counting under
// callgrind (see run-bench.sh): the four FM channels (two in algorithm 7, two in
// algorithm 0 with feedback, one of them with vibrato), the three SSG tones with
// noise and the envelope, and the six ADPCM-A channels, all playing. Each
// emulated frame (367.5 stereo samples) is rendered in four passes with register
// writes between them, as the machine renders before each write.
// Usage: sound-bench FRAMES
#include <array>
#include <cstdio>
#include <cstdlib>

#include "common/memory.h"
#include "sound/ym2610.h"

namespace {

void write_a(uint8_t reg, uint8_t value) {
    ym2610_write(0, reg);
    ym2610_write(1, value);
}
void write_b(uint8_t reg, uint8_t value) {
    ym2610_write(2, reg);
    ym2610_write(3, value);
}
void write_fm(int ch, uint8_t reg, uint8_t value) {
    if (ch < 3)
        write_a(static_cast<uint8_t>(reg + ch), value);
    else
        write_b(static_cast<uint8_t>(reg + ch - 3), value);
}

void fm_channel(int ch, int algorithm, int feedback, uint16_t fnum, int block, uint8_t sr) {
    static constexpr std::array<uint8_t, 4> levels{0x18, 0x20, 0x10, 0x08};
    for (int slot = 0; slot < 4; ++slot) {
        const uint8_t s = static_cast<uint8_t>(4 * slot);
        write_fm(ch, 0x30 + s, static_cast<uint8_t>(0x01 + slot));  // MUL 1..4
        write_fm(ch, 0x40 + s, levels[slot]);
        write_fm(ch, 0x50 + s, 0x1F);  // AR 31
        write_fm(ch, 0x60 + s, 0x0A);  // DR 10: the sustain level within half a second
        write_fm(ch, 0x70 + s, sr);
        write_fm(ch, 0x80 + s, 0x38);  // SL 3, RR 8
    }
    write_fm(ch, 0xB0, static_cast<uint8_t>((feedback << 3) | algorithm));
    write_fm(ch, 0xB4, 0xC0);
    write_fm(ch, 0xA4, static_cast<uint8_t>((block << 3) | (fnum >> 8)));
    write_fm(ch, 0xA0, static_cast<uint8_t>(fnum & 0xFF));
    write_a(0x28, static_cast<uint8_t>(0xF0 | (ch % 3) | (ch >= 3 ? 4 : 0)));
}

void scene() {
    // Two hold their sustain level (SR 0), two fade (SR 2).
    fm_channel(1, 7, 0, 0x269, 4, 2);
    fm_channel(2, 7, 0, 0x2D8, 3, 0);
    fm_channel(4, 0, 5, 0x30A, 4, 0);
    fm_channel(5, 0, 6, 0x247, 2, 2);
    write_a(0x22, 0x0B);      // LFO on
    write_fm(4, 0xB4, 0xC3);  // vibrato on channel 4

    write_a(0x00, 0xFE);  // SSG tone periods
    write_a(0x01, 0x00);
    write_a(0x02, 0x7C);
    write_a(0x03, 0x01);
    write_a(0x04, 0x3A);
    write_a(0x05, 0x02);
    write_a(0x06, 0x08);  // noise period
    write_a(0x07, 0x10);  // three tones, noise on A and C
    write_a(0x08, 0x10);  // A follows the envelope
    write_a(0x09, 0x0C);
    write_a(0x0A, 0x10);
    write_a(0x0B, 0x00);
    write_a(0x0C, 0x02);
    write_a(0x0D, 0x0E);

    // Six samples of 64 KiB of varied nibbles.
    uint32_t seed = 12345;
    for (uint32_t i = 0; i < 6 * 0x10000; ++i) {
        seed = seed * 1103515245u + 12345u;
        mem.pcm_ram[i] = static_cast<uint8_t>(seed >> 16);
    }
    write_b(0x01, 0x3F);
    for (int ch = 0; ch < 6; ++ch) {
        const uint32_t start = static_cast<uint32_t>(ch) * 0x100;  // in 256-byte blocks
        const uint32_t end = start + 0xFF;
        write_b(static_cast<uint8_t>(0x08 + ch), static_cast<uint8_t>(0xC0 | (0x1F - 2 * ch)));
        write_b(static_cast<uint8_t>(0x10 + ch), start & 0xFF);
        write_b(static_cast<uint8_t>(0x18 + ch), static_cast<uint8_t>(start >> 8));
        write_b(static_cast<uint8_t>(0x20 + ch), end & 0xFF);
        write_b(static_cast<uint8_t>(0x28 + ch), static_cast<uint8_t>(end >> 8));
    }
    write_b(0x00, 0x3F);
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 60;
    if (frames <= 0 || !memory_allocated()) {
        std::fprintf(stderr, "usage: sound-bench FRAMES\n");
        return 2;
    }
    ym2610_setup(nullptr);
    scene();

    static std::array<int16_t, 2 * 368> out;
    uint32_t checksum = 0;
    int samples_due = 0;  // in half samples: 735 per frame
    for (int f = 0; f < frames; ++f) {
        samples_due += 735;
        const int n = samples_due / 2;
        samples_due -= 2 * n;
        int done = 0;
        for (int pass = 0; pass < 4; ++pass) {
            const int part = pass == 3 ? n - done : n / 4;
            ym2610_update(out.data(), part);
            for (int i = 0; i < 2 * part; ++i)
                checksum = checksum * 31 + static_cast<uint16_t>(out[i]);
            done += part;
            // What a sound driver writes during a frame: a level, a pitch.
            write_fm(1, 0x4C, static_cast<uint8_t>(0x08 + (f + pass) % 8));
            write_fm(2, 0xA4 + 0, static_cast<uint8_t>((3 << 3) | 0x02));
            write_fm(2, 0xA0, static_cast<uint8_t>(0xD8 + pass));
        }
    }
    std::printf("frames: %d\nchecksum: %08x\n", frames, checksum);
    return 0;
}
