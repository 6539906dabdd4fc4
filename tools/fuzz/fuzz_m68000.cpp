// Fuzz target: a 68000 program with its registers, on the console's address map.
#include <cstdio>

#include "machine/untrusted_program.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Error lines of wild programs would only slow the run down.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A program counter that ends outside its memory is a finding.
    if (feed_m68000_program(data, size) < 0) __builtin_trap();
    return 0;
}
