// Fuzz target: a Z80 sound program with its registers, ports and latches.
#include <cstdio>

#include "machine/untrusted_program.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Error lines of wild programs would only slow the run down.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A program counter that ends outside its memory is a finding.
    if (feed_z80_program(data, size) < 0) __builtin_trap();
    return 0;
}
