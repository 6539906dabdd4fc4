// kelvo-z80-bench: emulated speed of the Z80 interpreter on the CP/M exerciser and
// on a sound-driver loop run the way the frame loop runs the Z80 (277 T-states a
// line, the chip's timer interrupt every few lines, a sound command now and then).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../zex/cpm.h"
#include "cpu/z80/z80.h"
#include "memmap/sound_cpu.h"
#include "common/memory.h"

namespace {

constexpr int32_t LINE = 277;

int run_driver(const char* path, uint64_t limit, uint64_t* tstates) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::printf("cannot open %s\n", path);
        return 0;
    }
    std::span<uint8_t> r = cpm::ram();
    std::fill(r.begin(), r.end(), 0);
    size_t n = std::fread(r.data(), 1, r.size(), f);
    std::fclose(f);
    if (n == 0) {
        std::printf("%s: empty\n", path);
        return 0;
    }
    z80_reset();
    for (uint64_t line = 0; *tstates < limit; line++) {
        // The timer fires every 16 lines and is acknowledged within the line.
        if (line % 16 == 0) ym2610_irq(1);
        if (line % 264 == 100) sound_command_write(static_cast<uint8_t>(line >> 8 | 2));
        z80_run(LINE);
        *tstates += static_cast<uint64_t>(LINE - z80_context.left);
        if (line % 16 == 0) ym2610_irq(0);
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[1], "zex") != 0 && std::strcmp(argv[1], "driver") != 0)) {
        std::printf(
            "usage: kelvo-z80-bench zex FILE.com TSTATES\n"
            "       kelvo-z80-bench driver FILE.bin TSTATES\n"
            "Runs the Z80 for about TSTATES T-states and prints the emulated speed.\n");
        return 2;
    }
    uint64_t limit = std::strtoull(argv[3], nullptr, 10);
    uint64_t tstates = 0;
    auto start = std::chrono::steady_clock::now();
    if (std::strcmp(argv[1], "zex") == 0) {
        if (!cpm::load(argv[2])) return 1;
        cpm::run(limit, &tstates, nullptr);
        std::printf("\n");
    } else if (!run_driver(argv[2], limit, &tstates)) {
        return 1;
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("T-states: %llu\n", static_cast<unsigned long long>(tstates));
    std::printf("seconds: %.3f\n", seconds);
    std::printf("emulated MHz: %.1f\n",
                seconds > 0 ? static_cast<double>(tstates) / seconds / 1e6 : 0.0);
    return 0;
}
