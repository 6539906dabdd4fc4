// Runs a 68000 program for a number of scan lines of 757 cycles and reports
// the emulated speed: kelvo-m68k-bench PROGRAM.bin [LINES].
// Under callgrind, only bench_emulate is counted (--toggle-collect).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/memory.h"
#include "cpu/m68000/m68000.h"
#include "machine/frame_loop.h"
#include "machine/machine.h"
#include "machine/main_cpu.h"

extern "C" __attribute__((noinline)) int64_t bench_emulate(int64_t lines) {
    int64_t cycles = 0;
    for (int64_t i = 0; i < lines; ++i) cycles += main_cpu_run(M68K_CYCLES_PER_LINE);
    return cycles;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kelvo-m68k-bench PROGRAM.bin [LINES]\n");
        return 2;
    }
    int64_t lines = argc > 2 ? std::atoll(argv[2]) : 264 * 600;
    std::FILE* f = std::fopen(argv[1], "rb");
    if (!f) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> program(PRG_RAM_SIZE);
    size_t n = std::fread(program.data(), 1, program.size(), f);
    std::fclose(f);

    // The console's memory callbacks and a cleared machine.
    machine_power_on();
    // The program file is in the 68000's byte order; program RAM holds host words.
    for (size_t i = 0; i < n; ++i) mem.prg_ram[i ^ 1] = program[i];
    main_cpu_attach();  // the console's address map and code regions
    m68000_reset();

    auto t0 = std::chrono::steady_clock::now();
    int64_t cycles = bench_emulate(lines);
    auto t1 = std::chrono::steady_clock::now();
    double seconds = std::chrono::duration<double>(t1 - t0).count();
    std::printf("emulated cycles: %lld\n", static_cast<long long>(cycles));
    std::printf("wall clock: %.3f s, %.1f emulated MHz\n", seconds, cycles / seconds / 1e6);
    return 0;
}
