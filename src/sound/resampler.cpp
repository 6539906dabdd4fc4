// Rate conversion of CD audio tracks to 22050 Hz with speexdsp.
#ifdef KELVO_HAVE_SPEEX
#include "sound/resampler.h"

#include <algorithm>

#include "sound/sound.h"

int resampler_ready(Resampler& r, uint32_t rate) {
    if (!r.state) {
        int error = 0;
        // Speex's default quality: well above what a 22050 Hz output can show.
        r.state =
            speex_resampler_init(2, rate, OUTPUT_RATE, SPEEX_RESAMPLER_QUALITY_DEFAULT, &error);
        if (!r.state) return 0;
        r.rate = rate;
        r.fresh = false;
    }
    if (r.rate != rate) {
        if (speex_resampler_set_rate(r.state, rate, OUTPUT_RATE) != RESAMPLER_ERR_SUCCESS) return 0;
        r.rate = rate;
        r.fresh = false;
    }
    if (!r.fresh) {
        speex_resampler_reset_mem(r.state);
        // The output starts with the stream's first sample, not the filter's delay.
        speex_resampler_skip_zeros(r.state);
        r.fresh = true;
    }
    return 1;
}

int32_t resampler_run(Resampler& r, const int16_t* left, const int16_t* right, int32_t n,
                      int16_t* out_left, int16_t* out_right, int32_t room) {
    spx_uint32_t in_l = static_cast<spx_uint32_t>(n), made_l = static_cast<spx_uint32_t>(room);
    spx_uint32_t in_r = static_cast<spx_uint32_t>(n), made_r = static_cast<spx_uint32_t>(room);
    speex_resampler_process_int(r.state, 0, left, &in_l, out_left, &made_l);
    speex_resampler_process_int(r.state, 1, right, &in_r, out_right, &made_r);
    return static_cast<int32_t>(std::min(made_l, made_r));
}

void resampler_free(Resampler& r) {
    if (r.state) speex_resampler_destroy(r.state);
    r = Resampler{};
}
#endif  // KELVO_HAVE_SPEEX
