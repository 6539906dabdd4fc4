// Fuzz target: a CD audio track file through the MP3 decoder.
#include <cstdio>

#include "sound/mp3.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The decoder's messages would only slow the run down.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    feed_mp3_track(data, size);
    return 0;
}
