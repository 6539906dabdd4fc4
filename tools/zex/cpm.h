// A bare CP/M for the Z80 exercisers: the program at 0x0100, the system call at
// 0x0005 and the warm start at 0x0000. Shared by kelvo-zex and the Z80 benchmark.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <span>

#include "cpu/z80/z80.h"
#include "common/memory.h"

namespace cpm {

constexpr uint16_t LOAD_ADDRESS = 0x0100;
constexpr uint16_t BDOS = 0xFE00;

// The Z80's RAM: the machine's own.
inline std::span<uint8_t> ram() {
    return {mem.z80_ram, Z80_RAM_SIZE};
}

// Loads the program; 0 and a message when it cannot be read or does not fit.
inline int load(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::printf("cannot open %s\n", path);
        return 0;
    }
    std::span<uint8_t> r = ram();
    std::fill(r.begin(), r.end(), 0);
    size_t room = BDOS - LOAD_ADDRESS;
    size_t n = std::fread(r.data() + LOAD_ADDRESS, 1, room, f);
    bool too_big = n == room && std::fgetc(f) != EOF;
    std::fclose(f);
    if (n == 0 || too_big) {
        std::printf("%s: %s\n", path, n == 0 ? "empty" : "too large for the CP/M area");
        return 0;
    }
    z80_reset();
    // A HALT stops the run where the harness has work: the warm start at 0 and the
    // system call, which then returns through the RET after its HALT.
    r[0x0000] = 0x76;
    r[0x0005] = 0xC3;  // JP BDOS; the word at 6 is also the program's stack top
    r[0x0006] = BDOS & 0xFF;
    r[0x0007] = BDOS >> 8;
    r[BDOS] = 0x76;
    r[BDOS + 1] = 0xC9;
    z80_set_pc(LOAD_ADDRESS);
    z80_set_sp(BDOS);
    return 1;
}

// Serves the system call the program made: C = 2 prints E, C = 9 prints the
// string at DE up to '$'.
inline void bdos_call(std::string* out) {
    Z80Context& z = z80_context;
    std::span<const uint8_t> r = ram();
    auto put = [&](char c) {
        std::putchar(c);
        if (out) *out += c;
    };
    if (z.BC.b.l == 2) {
        put(static_cast<char>(z.DE.b.l));
    } else if (z.BC.b.l == 9) {
        for (uint32_t a = z.DE.w, n = 0; r[a & 0xFFFF] != '$' && n < 0x10000; a++, n++)
            put(static_cast<char>(r[a & 0xFFFF]));
    }
    std::fflush(stdout);
}

enum class Stop { Exit, Limit, Stray };

// Runs until the warm start, a stray HALT or the T-state limit (0: none). Adds
// the T-states run to *tstates.
inline Stop run(uint64_t limit, uint64_t* tstates, std::string* out) {
    Z80Context& z = z80_context;
    constexpr int32_t SLICE = 1 << 24;
    for (;;) {
        z80_run(SLICE);
        *tstates += static_cast<uint64_t>(SLICE - z.left);
        if (z.int_flags & Z80_HALTED) {
            uint16_t pc = z80_get_pc();
            if (pc == 0x0000) return Stop::Exit;
            if (pc != BDOS) return Stop::Stray;
            bdos_call(out);
            z.int_flags &= ~Z80_HALTED;
            z80_set_pc(BDOS + 1);
        }
        if (limit && *tstates >= limit) return Stop::Limit;
    }
}

}  // namespace cpm
