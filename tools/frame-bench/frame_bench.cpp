// kelvo-frame-bench: runs the frame benchmark's disc (a folder with IPL.TXT)
// the way the frame loop runs a game, for instruction counting.
//
//   kelvo-frame-bench DISC MODE FRAMES
//
// MODE frame: whole frames (frame_step: both CPUs, timers, interrupts, video).
//      m68k:  only the 68000's lines and the vertical blank, each frame.
//      z80:   only the Z80's lines and the chip's timers, with the 68000's
//             sound command once a frame.
//      sound: only the chip's rendering of one frame's samples.
// Every mode first runs WARM_UP whole frames, so that the program has built
// its scene; counting two run lengths and taking the difference leaves that
// and the start-up out. The emulated cycles are printed for the CPU modes.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/machine_values.h"
#include "common/paths.h"
#include "cpu/z80/z80.h"
#include "machine/frame_loop.h"
#include "machine/game_start.h"
#include "machine/machine.h"
#include "machine/main_cpu.h"
#ifdef KELVO_SDL
#include "machine/save_state.h"
#endif
#include "memmap/sound_cpu.h"
#include "sound/sound.h"
#include "sound/ym2610.h"
#include "video/screen.h"
#include "video/video.h"

namespace {

constexpr int WARM_UP = 8;

int usage() {
    std::fprintf(stderr, "usage: kelvo-frame-bench DISC frame|m68k|z80|sound|state FRAMES\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return usage();
    const std::string mode = argv[2];
    if (mode != "frame" && mode != "m68k" && mode != "z80" && mode != "sound" && mode != "state")
        return usage();
    const long frames = std::strtol(argv[3], nullptr, 10);
    setenv("SDL_VIDEODRIVER", "dummy", 1);  // no window: frames go to the surface only
    if (!screen_open(1)) return 1;
    machine_power_on();
    if (!video_init()) return 1;
    std::snprintf(game_path, sizeof game_path, "%s/", argv[1]);
    run_mode = 3;
    if (!game_start() || !frame_loop_begin()) {
        std::fprintf(stderr, "kelvo-frame-bench: cannot start %s\n", argv[1]);
        return 1;
    }
    // The whole frame includes the sound a player hears: rendered in emulated
    // time as with a sound device open (the samples are dropped here).
    if (mode == "frame") sound_set_capture([](const int16_t*, int, void*) {}, nullptr);
    for (int f = 0; f < WARM_UP; ++f) frame_step();

#ifdef KELVO_SDL
    if (mode == "state") {
        // A running game's save state: its size, and the time to save it to a
        // file and to load it back, each the best of FRAMES tries (one frame
        // run between tries).
        const std::string path = std::string(argv[1]) + "/../bench.state";
        double best_save = 1e9, best_load = 1e9;
        for (long f = 0; f < frames; ++f) {
            frame_step();
            const auto t0 = std::chrono::steady_clock::now();
            if (!save_state_write(path)) return 1;
            const auto t1 = std::chrono::steady_clock::now();
            if (!save_state_read(path)) return 1;
            const auto t2 = std::chrono::steady_clock::now();
            best_save = std::min(best_save, std::chrono::duration<double, std::milli>(t1 - t0).count());
            best_load = std::min(best_load, std::chrono::duration<double, std::milli>(t2 - t1).count());
        }
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return 1;
        std::fseek(f, 0, SEEK_END);
        const long size = std::ftell(f);
        std::fclose(f);
        std::remove(path.c_str());
        std::printf("save state: %ld bytes (%.2f MiB), save %.1f ms, load %.1f ms%s\n", size,
                    size / 1048576.0, best_save, best_load,
                    size < (2L << 20) ? "" : "; above 2 MiB");
        return size < (2L << 20) ? 0 : 1;
    }
#endif
    int64_t cycles = 0;
    std::array<int16_t, 2 * 400> samples{};
    for (long f = 0; f < frames; ++f) {
        if (mode == "frame") {
            frame_step();
        } else if (mode == "m68k") {
            for (int line = 1; line <= LINES_PER_FRAME; ++line) {
                frame_loop_line = line;
                cycles += main_cpu_run(M68K_CYCLES_PER_LINE);
            }
            per_frame_step();
            watchdog_counter = WATCHDOG_FRAMES;
        } else if (mode == "z80") {
            sound_command_write(static_cast<uint8_t>(2 + (f & 0x3F)));
            for (int line = 1; line <= LINES_PER_FRAME; ++line) {
                z80_run(Z80_CYCLES_PER_LINE);
                cycles += Z80_CYCLES_PER_LINE - z80_context.left;
                timer_tick();
            }
        } else {
            // 22050 / 60 = 367.5 samples a frame.
            ym2610_update(samples.data(), (f & 1) ? 368 : 367);
        }
    }
    std::printf("frames: %ld\n", frames);
    std::printf("cycles: %lld\n", static_cast<long long>(cycles));
    return 0;
}
