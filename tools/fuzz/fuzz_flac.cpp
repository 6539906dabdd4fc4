// Fuzz target: a CD audio track file through the FLAC reader: played through,
// looping and from a saved place.
#include <cstdio>

#include "sound/track.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The decoder's messages would only slow the run down.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    feed_track(TrackFormat::Flac, data, size);
    return 0;
}
