// Fuzz target: a PAT file (its first four bytes choose bank and address).
#include <cstdio>

#include "cdrom/untrusted_input.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The loader's progress lines would only slow the run down.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    feed_pat_file(data, size);
    return 0;
}
