// Rate conversion of CD audio tracks to 22050 Hz with speexdsp, for the
// track formats that need it (a build without speexdsp has none).
#pragma once
#include <speex/speex_resampler.h>

#include <cstdint>

struct Resampler {
    SpeexResamplerState* state = nullptr;
    uint32_t rate = 0;
    bool fresh = false;  // reset for the current stream
};

// Readies r for a stream at rate: made at its first use, set to a new rate
// when the rate changes, and reset once per stream (clear fresh for a new
// one). 0 when speexdsp could not.
int resampler_ready(Resampler& r, uint32_t rate);
// Converts n frames of both sides into at most room output frames; both sides
// go through every call, so they stay in step. Returns the frames made.
int32_t resampler_run(Resampler& r, const int16_t* left, const int16_t* right, int32_t n,
                      int16_t* out_left, int16_t* out_right, int32_t room);
void resampler_free(Resampler& r);
