// Plays a looping CD audio track through cdda_fill, a frame's worth of samples
// at a time (735 / 2 = 367.5 frames at 22050 Hz), for instruction counting
// under callgrind (see run-bench.sh) and qemu-arm (scripts/bench-arm).
// Usage: cdda-bench [--crc] FOLDER FRAMES (FOLDER holds 02.mp3, 02.flac,
// 02.ogg or 02.wav), or cdda-bench [--crc] --raw FILE FRAMES (FILE: raw CD
// samples, played as a disc image's track 2). --crc also prints the CRC-32 of
// the samples, so that two builds can be seen to play the same sound; it is
// left out when counting, its work is not the player's.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/crc32.h"
#include "common/paths.h"
#include "sound/cdda.h"

int main(int argc, char** argv) {
    const bool crc = argc > 1 && std::string(argv[1]) == "--crc";
    if (crc) {
        --argc;
        ++argv;
    }
    const bool raw = argc == 4 && std::string(argv[1]) == "--raw";
    if (argc != 3 && !raw) {
        std::fprintf(stderr,
                     "usage: cdda-bench [--crc] FOLDER FRAMES | cdda-bench [--crc] --raw FILE "
                     "FRAMES\n");
        return 2;
    }
    const int frames = std::atoi(argv[raw ? 3 : 2]);
    cdda_init();
    if (raw) {
        std::FILE* f = std::fopen(argv[2], "rb");
        if (!f || std::fseek(f, 0, SEEK_END) != 0) {
            std::fprintf(stderr, "cdda-bench: cannot read %s\n", argv[2]);
            return 1;
        }
        const long size = std::ftell(f);
        std::fclose(f);
        cdda_set_disc_track(2, true, argv[2], 0, static_cast<uint64_t>(size));
    } else {
        roms_dir = std::string(argv[1]) + "/";
    }
    cdda_execute(0, 0x02);
    if (cdda_state_get().state != 1) {
        std::fprintf(stderr, "cdda-bench: track 2 in %s does not play\n", argv[raw ? 2 : 1]);
        return 1;
    }
    std::array<int16_t, 368> left{}, right{};
    int peak = 0;
    uint64_t samples = 0;
    std::vector<uint8_t> sound;
    for (int f = 0; f < frames; ++f) {
        const int n = 367 + (f & 1);
        cdda_fill(left.data(), right.data(), n);
        for (int i = 0; i < n; ++i)
            peak = std::max({peak, std::abs(int{left[i]}), std::abs(int{right[i]})});
        samples += static_cast<uint64_t>(n);
        if (!crc) continue;
        // Little-endian bytes, whatever the host.
        for (int i = 0; i < n; ++i) {
            for (const int16_t s : {left[i], right[i]}) {
                sound.push_back(static_cast<uint8_t>(s));
                sound.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
            }
        }
    }
    std::printf("frames: %d\nsamples: %llu\npeak: %d\n", frames,
                static_cast<unsigned long long>(samples), peak);
    if (crc)
        std::printf("sound crc: %08x\n",
                    static_cast<unsigned>(crc32_of(sound.data(), sound.size())));
    cdda_close();
    return peak > 0 ? 0 : 1;
}
