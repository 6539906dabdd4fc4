// Plays a looping CD audio track through cdda_fill, a frame's worth of samples
// at a time (735 / 2 = 367.5 frames at 22050 Hz), for instruction counting
// under callgrind (see run-bench.sh). Usage: cdda-bench FOLDER FRAMES
// (FOLDER holds 02.mp3).
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/paths.h"
#include "sound/cdda.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: cdda-bench FOLDER FRAMES\n");
        return 2;
    }
    roms_dir = std::string(argv[1]) + "/";
    const int frames = std::atoi(argv[2]);
    cdda_init();
    cdda_execute(0, 0x02);
    if (cdda_state_get().state != 1) {
        std::fprintf(stderr, "cdda-bench: %s02.mp3 does not play\n", roms_dir.c_str());
        return 1;
    }
    std::array<int16_t, 368> left{}, right{};
    int peak = 0;
    uint64_t samples = 0;
    for (int f = 0; f < frames; ++f) {
        const int n = 367 + (f & 1);
        cdda_fill(left.data(), right.data(), n);
        for (int i = 0; i < n; ++i)
            peak = std::max({peak, std::abs(int{left[i]}), std::abs(int{right[i]})});
        samples += static_cast<uint64_t>(n);
    }
    std::printf("frames: %d\nsamples: %llu\npeak: %d\n", frames,
                static_cast<unsigned long long>(samples), peak);
    cdda_close();
    return peak > 0 ? 0 : 1;
}
