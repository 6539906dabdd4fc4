// Ogg Vorbis tracks, decoded with the integer-only Vorbis decoder, so that
// every build gives the same samples.
#include "sound/track_internal.h"

#ifdef KELVO_NO_OGG
// A build without the decoder: no Ogg track opens.
int ogg_track_open(std::FILE* f) {
    std::printf("Ogg track: this build has no Vorbis decoder; silence\n");
    if (f) std::fclose(f);
    return 0;
}
int32_t ogg_track_read(int16_t*, int32_t) {
    return -1;
}
int ogg_track_seek(uint64_t) {
    return 0;
}
void ogg_track_close() {}
#else
#include <sys/types.h>
#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <array>

namespace {

struct OggTrack {
    std::FILE* stream = nullptr;
    OggVorbis_File file{};
    bool open = false;
    uint64_t budget = 0;  // bytes the current decoder call may still read
    bool over_budget = false;
    int link = -1;  // the logical stream whose rate and channels are known
    int channels = 0;
    // 1 when the decoder synthesises 44.1 kHz at half rate, giving 22050 Hz
    // itself at about half the cost; its positions stay in 44.1 kHz frames.
    int half = 0;
    // Samples of streams with more than two channels wait here to be sorted.
    std::array<int16_t, 4096> wide{};
};

OggTrack ogg;

size_t read_cb(void* ptr, size_t size, size_t count, void*) {
    if (size == 0) return 0;
    if (ogg.budget < size) {
        // The decoder takes this as the end of the file; the read is then
        // seen to have failed.
        ogg.over_budget = true;
        return 0;
    }
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, ogg.budget / size));
    const size_t got = std::fread(ptr, size, n, ogg.stream);
    ogg.budget -= got * size;
    return got;
}

int seek_cb(void*, ogg_int64_t offset, int whence) {
    return fseeko(ogg.stream, static_cast<off_t>(offset), whence);
}

long tell_cb(void*) {
    return static_cast<long>(ftello(ogg.stream));
}

int refuse(const char* why) {
    std::printf("Ogg track: %s; silence\n", why);
    ogg_track_close();
    return 0;
}

// The rate and channels of the logical stream that plays now; 0 when they
// cannot be played.
int take_link(int link) {
    const vorbis_info* info = ov_info(&ogg.file, link);
    if (!info || info->channels < 1 || info->rate < static_cast<long>(TRACK_RATE_MIN) ||
        info->rate > static_cast<long>(TRACK_RATE_MAX))
        return 0;
    ogg.link = link;
    ogg.channels = info->channels;
    track_stream.rate = static_cast<uint32_t>(info->rate) >> ogg.half;
    return 1;
}

}  // namespace

int ogg_track_open(std::FILE* f) {
    ogg_track_close();
    if (!f) return 0;
    ogg.stream = f;
    ogg.budget = TRACK_SEEK_BUDGET;
    // The file is closed here, not by the decoder; the decoder takes a
    // stream without a data source for one that cannot seek.
    const ov_callbacks callbacks = {read_cb, seek_cb, nullptr, tell_cb};
    if (ov_open_callbacks(f, &ogg.file, nullptr, 0, callbacks) != 0 || ogg.over_budget)
        return refuse(ogg.over_budget ? "no Vorbis stream found in its first part"
                                      : "not an Ogg Vorbis stream, or a damaged one");
    ogg.open = true;
    // Half rate only when every logical stream is 44.1 kHz (the decoder
    // refuses streams it cannot halve); other rates are converted as before.
    bool all_44k = true;
    for (long i = 0; i < ov_streams(&ogg.file); ++i) {
        const vorbis_info* info = ov_info(&ogg.file, static_cast<int>(i));
        all_44k = all_44k && info && info->rate == static_cast<long>(2 * OUTPUT_RATE);
    }
    ogg.half = all_44k && ov_halfrate(&ogg.file, 1) == 0 ? 1 : 0;
    if (!take_link(-1)) return refuse("an unusable rate or channel count");
    const ogg_int64_t total = ov_pcm_total(&ogg.file, -1);
    // Several logical streams of different rates have no single length.
    track_stream.length =
        total > 0 && ov_streams(&ogg.file) == 1 ? static_cast<uint64_t>(total) >> ogg.half : 0;
    return 1;
}

int32_t ogg_track_read(int16_t* stage, int32_t frames) {
    if (!ogg.open) return -1;
    frames = std::clamp(frames, 0, STAGE_FRAMES);
    for (int tries = 0; tries < 16; ++tries) {
        ogg.budget = TRACK_READ_BUDGET;
        int link = 0;
        const int channels = ogg.channels;
        long got = 0;
        if (channels == 2) {
            got = ov_read(&ogg.file, reinterpret_cast<char*>(stage), frames * 4, &link);
        } else {
            const int room = static_cast<int>(ogg.wide.size() / static_cast<size_t>(channels));
            const int want = std::min(frames, room);
            got = ov_read(&ogg.file, reinterpret_cast<char*>(ogg.wide.data()), want * channels * 2,
                          &link);
        }
        if (ogg.over_budget) {
            std::printf("Ogg track: a damaged stream; silence\n");
            return -1;
        }
        if (got == OV_HOLE) continue;  // a gap in the stream: the next read goes on after it
        if (got < 0) {
            std::printf("Ogg track: a damaged stream (%ld); silence\n", got);
            return -1;
        }
        if (got == 0) return 0;
        if (link != ogg.link) {
            // A new logical stream: what was read is in its layout.
            if (!take_link(link)) return -1;
            if (ogg.channels != channels) continue;  // dropped: read in the old layout
        }
        if (channels == 2) return static_cast<int32_t>(got / 4);
        const int32_t n = static_cast<int32_t>(got / (2 * channels));
        for (int32_t i = 0; i < n; ++i) {
            const int16_t* s = ogg.wide.data() + i * channels;
            stage[2 * i] = s[0];
            stage[2 * i + 1] = channels == 1 ? s[0] : s[1];
        }
        return n;
    }
    return -1;
}

int ogg_track_seek(uint64_t frame) {
    if (!ogg.open) return 0;
    ogg.budget = TRACK_SEEK_BUDGET;
    // The place is found by bisection over the pages, reading a few of them.
    const int result = ov_pcm_seek(&ogg.file, static_cast<ogg_int64_t>(frame << ogg.half));
    if (ogg.over_budget) {
        ogg.over_budget = false;
        return 0;
    }
    return result == 0;
}

void ogg_track_close() {
    if (ogg.open) ov_clear(&ogg.file);
    if (ogg.stream) std::fclose(ogg.stream);
    ogg.stream = nullptr;
    ogg.open = false;
    ogg.budget = 0;
    ogg.over_budget = false;
    ogg.link = -1;
    ogg.channels = 0;
    ogg.half = 0;
}
#endif  // KELVO_NO_OGG
