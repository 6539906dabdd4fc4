// The MP3 decoder of the CD audio tracks.
#include "sound/mp3.h"

#ifdef KELVO_NO_MP3
// A build without the decoder's libraries: no track ever opens.
int mp3_open(const char*) {
    return 0;
}
int mp3_open_stream(std::FILE* stream) {
    if (stream) std::fclose(stream);
    return 0;
}
void mp3_close() {}
int mp3_is_open() {
    return 0;
}
int32_t mp3_decode(int32_t, int) {
    return 0;
}
int mp3_finished() {
    return 1;
}
uint64_t mp3_pass_frames() {
    return 0;
}
uint64_t mp3_bytes_read() {
    return 0;
}
int32_t feed_mp3_track(const uint8_t*, size_t) {
    return 0;
}
#else
#include <mad.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "common/regular_file.h"
#include "sound/resampler.h"
#include "sound/sound.h"
#include "sound/track.h"
#include "sound/track_internal.h"

namespace {

// Compressed bytes handed to libmad at a time; libmad needs a few zero bytes
// after the last frame of a file to decode it.
constexpr size_t INPUT_SIZE = 40960;
// Bytes one mp3_decode call may read: a file with a long stretch that holds
// no frame costs a few calls of silence instead of one long stall.
constexpr size_t READ_LIMIT = 4 * INPUT_SIZE;
// At most 8 ID3v2 tags in a row are skipped at the start of a file.
constexpr int ID3_TAGS_MAX = 8;
// libmad gives at most 1152 samples a frame; the lowest rate libmad knows,
// 8000 Hz, raised to 22050 Hz makes the most output frames of one frame.
constexpr int32_t FRAME_SAMPLES_MAX = 1152;
constexpr int32_t FRAME_OUTPUT_MAX = FRAME_SAMPLES_MAX * OUTPUT_RATE / 8000 + 64;
// The decoded frames wait in the track's queue: a request's worth plus one
// decoded frame.
static_assert(MP3_CHUNK + FRAME_OUTPUT_MAX <= QUEUE_SIZE);

struct Mp3Decoder {
    std::FILE* stream = nullptr;
    mad_stream mstream;
    mad_frame frame;
    mad_synth synth;
    bool need_input = true;
    bool guard_added = false;  // the file's end is in the input, zero bytes after it
    bool at_end = false;       // a track that does not loop reached its end
    bool dead = false;         // a whole pass over the file decoded nothing
    bool failed = false;       // libmad reported an unrecoverable error
    long data_start = 0;       // the first byte after the file's ID3v2 tags
    uint64_t pass_frames = 0;  // frames decoded since this pass began
    uint64_t whole_pass = 0;   // frames of the first whole pass, once known
    uint64_t bytes_read = 0;   // since the open
    std::array<uint8_t, INPUT_SIZE + MAD_BUFFER_GUARD> input{};
    Resampler resampler;  // reset for each file
    std::array<int16_t, FRAME_SAMPLES_MAX> scratch_left{};
    std::array<int16_t, FRAME_SAMPLES_MAX> scratch_right{};
};

Mp3Decoder dec;

// The file's first byte after any ID3v2 tags at its start.
long skip_id3_tags(std::FILE* f) {
    long start = 0;
    for (int i = 0; i < ID3_TAGS_MAX; ++i) {
        uint8_t h[10];
        if (std::fseek(f, start, SEEK_SET) != 0 || std::fread(h, 1, 10, f) != 10) break;
        if (h[0] != 'I' || h[1] != 'D' || h[2] != '3' || h[3] == 0xFF || h[4] == 0xFF ||
            ((h[6] | h[7] | h[8] | h[9]) & 0x80))
            break;
        long size = (long{h[6]} << 21) | (long{h[7]} << 14) | (long{h[8]} << 7) | long{h[9]};
        start += 10 + size + ((h[5] & 0x10) ? 10 : 0);  // header, tag, optional footer
    }
    std::fseek(f, start, SEEK_SET);
    return start;
}

// Appends the synthesised frame to the waiting frames; a single channel goes
// to both sides.
void store_frame() {
    const mad_pcm& pcm = dec.synth.pcm;
    const int32_t n = std::min<int32_t>(pcm.length, FRAME_SAMPLES_MAX);
    const mad_fixed_t* l = pcm.samples[0];
    const mad_fixed_t* r = pcm.channels == 2 ? pcm.samples[1] : pcm.samples[0];
    // Room for one more decoded frame behind the waiting ones.
    queue_make_room(FRAME_OUTPUT_MAX);
    FrameQueue& q = track_queue;
    if (pcm.samplerate == static_cast<unsigned>(OUTPUT_RATE)) {
        int16_t* out_l = q.left.data() + q.tail;
        int16_t* out_r = q.right.data() + q.tail;
        for (int32_t i = 0; i < n; ++i) {
            out_l[i] = mp3_sample(l[i]);
            out_r[i] = mp3_sample(r[i]);
        }
        q.tail += n;
        dec.pass_frames += static_cast<uint64_t>(n);
        return;
    }
    if (!resampler_ready(dec.resampler, pcm.samplerate)) return;  // that frame is lost
    for (int32_t i = 0; i < n; ++i) {
        dec.scratch_left[i] = mp3_sample(l[i]);
        dec.scratch_right[i] = mp3_sample(r[i]);
    }
    const int32_t made =
        resampler_run(dec.resampler, dec.scratch_left.data(), dec.scratch_right.data(), n,
                      q.left.data() + q.tail, q.right.data() + q.tail, QUEUE_SIZE - q.tail);
    q.tail += made;
    dec.pass_frames += static_cast<uint64_t>(made);
}

}  // namespace

void mp3_close() {
    if (dec.stream) {
        mad_synth_finish(&dec.synth);
        mad_frame_finish(&dec.frame);
        mad_stream_finish(&dec.mstream);
        std::fclose(dec.stream);
        dec.stream = nullptr;
    }
    resampler_free(dec.resampler);
    queue_clear();
}

int mp3_is_open() {
    return dec.stream != nullptr;
}

int mp3_open_stream(std::FILE* stream) {
    mp3_close();
    if (!stream) return 0;
    dec.stream = stream;
    mad_stream_init(&dec.mstream);
    mad_frame_init(&dec.frame);
    mad_synth_init(&dec.synth);
    dec.need_input = true;
    dec.guard_added = dec.at_end = dec.dead = dec.failed = false;
    dec.pass_frames = dec.whole_pass = dec.bytes_read = 0;
    dec.resampler.fresh = false;
    queue_clear();
    dec.data_start = skip_id3_tags(stream);
    // The first frame now, while a command is carried out, so that libmad
    // and the resampler set themselves up here and not while sound renders.
    mp3_decode(1, 0);
    return 1;
}

int mp3_open(const char* path) {
    std::printf("MP3 File: %s\n", path);
    mp3_close();
    // A folder, a FIFO or a device holds no track, and is never waited on.
    return mp3_open_stream(open_regular_file(path));
}

int32_t mp3_decode(int32_t want, int loop) {
    want = std::clamp(want, 0, MP3_CHUNK);
    size_t read = 0;
    for (;;) {
        const int32_t buffered = queue_waiting();
        if (buffered >= want || !dec.stream || dec.failed || dec.dead) return buffered;
        mad_stream& ms = dec.mstream;
        if (dec.need_input) {
            if (read >= READ_LIMIT) return buffered;
            // The undecoded tail (part of a frame) moves to the front.
            size_t keep = ms.next_frame ? static_cast<size_t>(ms.bufend - ms.next_frame) : 0;
            if (keep >= INPUT_SIZE) keep = 0;  // no frame is that long: skip it
            if (keep) std::memmove(dec.input.data(), ms.next_frame, keep);
            const size_t got = dec.guard_added ? 0
                                               : std::fread(dec.input.data() + keep, 1,
                                                            INPUT_SIZE - keep, dec.stream);
            if (got == 0) {
                if (!dec.guard_added && keep > 0) {
                    std::memset(dec.input.data() + keep, 0, MAD_BUFFER_GUARD);
                    dec.guard_added = true;
                    mad_stream_buffer(&ms, dec.input.data(), keep + MAD_BUFFER_GUARD);
                    ms.error = MAD_ERROR_NONE;
                    dec.need_input = false;
                    continue;
                }
                // The end of the file.
                if (!loop) {
                    dec.at_end = true;
                    mad_stream_buffer(&ms, dec.input.data(), keep);
                    return buffered;
                }
                if (dec.pass_frames == 0) {
                    dec.dead = true;
                    return buffered;
                }
                if (dec.whole_pass == 0) dec.whole_pass = dec.pass_frames;
                dec.pass_frames = 0;
                dec.guard_added = dec.at_end = false;
                std::clearerr(dec.stream);
                std::fseek(dec.stream, dec.data_start, SEEK_SET);
                mad_stream_buffer(&ms, dec.input.data(), 0);
                continue;
            }
            read += got;
            dec.bytes_read += got;
            mad_stream_buffer(&ms, dec.input.data(), keep + got);
            ms.error = MAD_ERROR_NONE;
            dec.need_input = false;
            continue;
        }
        if (mad_frame_decode(&dec.frame, &ms) != 0) {
            if (ms.error == MAD_ERROR_BUFLEN) {
                dec.need_input = true;
                continue;
            }
            if (MAD_RECOVERABLE(ms.error)) continue;
            std::printf("unrecoverable frame level error (%s).\n", mad_stream_errorstr(&ms));
            dec.failed = true;
            queue_clear();
            return 0;
        }
        // 44.1 and 48 kHz frames are synthesised at half their rate: 44.1
        // kHz then needs nothing more, and 24 kHz resamples cheaply.
        if (dec.frame.header.samplerate >= 44100)
            dec.frame.options |= MAD_OPTION_HALFSAMPLERATE;
        else
            dec.frame.options &= ~MAD_OPTION_HALFSAMPLERATE;
        mad_synth_frame(&dec.synth, &dec.frame);
        store_frame();
    }
}

int mp3_finished() {
    return !dec.stream || dec.failed || dec.dead || dec.at_end;
}

uint64_t mp3_pass_frames() {
    return dec.whole_pass;
}

uint64_t mp3_bytes_read() {
    return dec.bytes_read;
}

int32_t feed_mp3_track(const uint8_t* data, size_t size) {
    return feed_track(TrackFormat::Mp3, data, size);
}
#endif  // KELVO_NO_MP3
