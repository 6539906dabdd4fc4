// One CD audio track being played: the formats' readers, the turning of
// their frames into 22050 Hz frames, and the frames waiting to be handed out.
#include "sound/track.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/regular_file.h"
#include "sound/mp3.h"
#include "sound/sound.h"
#include "sound/track_internal.h"

#ifdef KELVO_HAVE_SPEEX
#include "sound/resampler.h"
#endif

TrackStream track_stream;
FrameQueue track_queue;

void queue_make_room(int32_t room) {
    FrameQueue& q = track_queue;
    if (q.tail + room <= QUEUE_SIZE) return;
    const int32_t n = q.tail - q.head;
    std::memmove(q.left.data(), q.left.data() + q.head, sizeof(int16_t) * n);
    std::memmove(q.right.data(), q.right.data() + q.head, sizeof(int16_t) * n);
    q.head = 0;
    q.tail = n;
}

namespace {

static_assert(TRACK_CHUNK + STAGE_OUTPUT_MAX <= QUEUE_SIZE);
// An MP3 is found its place by decoding it from the start; the file is read
// no further than the place needs at the format's highest bit rate (free
// format, 640 kbit/s), so a file without frames cannot stall the search.
constexpr uint64_t MP3_BYTES_PER_SECOND = 640000 / 8;
constexpr uint64_t MP3_SEEK_SLACK = 1u << 20;

struct Track {
    TrackFormat format = TrackFormat::None;
    bool at_end = false;  // a track that does not loop reached its end
    bool dead = false;    // a whole pass gave nothing
    bool failed = false;  // the reader failed: silence until a new open
    uint64_t pass_frames = 0;
    // A 44.1 kHz stream becomes 22050 Hz by averaging pairs of frames; the
    // first of a pair waits here when a stage ends between the two.
    bool carry = false;
    int16_t carry_left = 0;
    int16_t carry_right = 0;
    std::array<int16_t, STAGE_FRAMES * 2> stage{};
#ifdef KELVO_HAVE_SPEEX
    Resampler resampler;
    std::array<int16_t, STAGE_FRAMES> split_left{};
    std::array<int16_t, STAGE_FRAMES> split_right{};
#endif
};

Track track;

void restart_conversion() {
    track.carry = false;
#ifdef KELVO_HAVE_SPEEX
    track.resampler.fresh = false;
#endif
}

int32_t halve(const int16_t* in, int32_t n) {
    int16_t* out_l = track_queue.left.data() + track_queue.tail;
    int16_t* out_r = track_queue.right.data() + track_queue.tail;
    int32_t made = 0;
    int32_t i = 0;
    if (track.carry && n > 0) {
        out_l[made] = static_cast<int16_t>((track.carry_left + in[0]) >> 1);
        out_r[made] = static_cast<int16_t>((track.carry_right + in[1]) >> 1);
        ++made;
        i = 1;
        track.carry = false;
    }
    for (; i + 1 < n; i += 2) {
        const int16_t* p = in + 2 * i;
        out_l[made] = static_cast<int16_t>((p[0] + p[2]) >> 1);
        out_r[made] = static_cast<int16_t>((p[1] + p[3]) >> 1);
        ++made;
    }
    if (i < n) {
        track.carry = true;
        track.carry_left = in[2 * i];
        track.carry_right = in[2 * i + 1];
    }
    return made;
}

#ifdef KELVO_HAVE_SPEEX
int32_t resample(const int16_t* in, int32_t n, uint32_t rate) {
    if (!resampler_ready(track.resampler, rate)) return -1;
    for (int32_t i = 0; i < n; ++i) {
        track.split_left[i] = in[2 * i];
        track.split_right[i] = in[2 * i + 1];
    }
    FrameQueue& q = track_queue;
    return resampler_run(track.resampler, track.split_left.data(), track.split_right.data(), n,
                         q.left.data() + q.tail, q.right.data() + q.tail, QUEUE_SIZE - q.tail);
}
#endif

// Turns n staged frames into output frames behind the waiting ones; -1 when
// the rate cannot be converted.
int32_t convert(int32_t n) {
    queue_make_room(STAGE_OUTPUT_MAX);
    FrameQueue& q = track_queue;
    const uint32_t rate = track_stream.rate;
    int32_t made = 0;
    if (rate == 2 * OUTPUT_RATE) {
        made = halve(track.stage.data(), n);
    } else if (rate == OUTPUT_RATE) {
        for (int32_t i = 0; i < n; ++i) {
            q.left[q.tail + i] = track.stage[2 * i];
            q.right[q.tail + i] = track.stage[2 * i + 1];
        }
        made = n;
    } else {
#ifdef KELVO_HAVE_SPEEX
        made = resample(track.stage.data(), n, rate);
#else
        made = -1;
#endif
    }
    if (made < 0) return -1;
    q.tail += made;
    return made;
}

int32_t read_stage(int32_t frames) {
    switch (track.format) {
        case TrackFormat::Raw:
        case TrackFormat::Wav:
            return pcm_track_read(track.stage.data(), frames);
        case TrackFormat::Flac:
            return flac_track_read(track.stage.data(), frames);
        case TrackFormat::Ogg:
            return ogg_track_read(track.stage.data(), frames);
        default:
            return -1;
    }
}

int seek_stream(uint64_t frame) {
    switch (track.format) {
        case TrackFormat::Raw:
        case TrackFormat::Wav:
            return pcm_track_seek(frame);
        case TrackFormat::Flac:
            return flac_track_seek(frame);
        case TrackFormat::Ogg:
            return ogg_track_seek(frame);
        default:
            return 0;
    }
}

// Output frames of one whole pass; 0 when the stream's length is unknown.
uint64_t pass_output_frames() {
    const uint64_t n = track_stream.length;
    const uint32_t rate = track_stream.rate;
    if (n == 0 || rate == 0) return 0;
    if (rate == 2 * OUTPUT_RATE) return n / 2;
    return n * OUTPUT_RATE / rate;
}

const char* format_name(TrackFormat format) {
    switch (format) {
        case TrackFormat::Raw:
            return "raw";
        case TrackFormat::Wav:
            return "WAV";
        case TrackFormat::Flac:
            return "FLAC";
        case TrackFormat::Ogg:
            return "Ogg Vorbis";
        case TrackFormat::Mp3:
            return "MP3";
        default:
            return "unknown";
    }
}

}  // namespace

void track_close() {
    switch (track.format) {
        case TrackFormat::Raw:
        case TrackFormat::Wav:
            pcm_track_close();
            break;
        case TrackFormat::Flac:
            flac_track_close();
            break;
        case TrackFormat::Ogg:
            ogg_track_close();
            break;
        case TrackFormat::Mp3:
            mp3_close();
            break;
        case TrackFormat::None:
            break;
    }
    // The resampler stays for the next track: making one costs about a
    // millisecond, a reset almost nothing.
    track.format = TrackFormat::None;
    track_stream = TrackStream{};
    queue_clear();
    restart_conversion();
}

TrackFormat track_format() {
    return track.format;
}

int track_open_stream(TrackFormat format, std::FILE* stream, uint64_t offset, uint64_t length) {
    track_close();
    if (!stream) return 0;
    track.at_end = track.dead = track.failed = false;
    track.pass_frames = 0;
    int opened = 0;
    switch (format) {
        case TrackFormat::Raw:
            opened = raw_track_open(stream, offset, length);
            break;
        case TrackFormat::Wav:
            opened = wav_track_open(stream);
            break;
        case TrackFormat::Flac:
            opened = flac_track_open(stream);
            break;
        case TrackFormat::Ogg:
            opened = ogg_track_open(stream);
            break;
        case TrackFormat::Mp3:
            opened = mp3_open_stream(stream);
            if (opened) track.format = format;
            return opened;
        case TrackFormat::None:
            std::fclose(stream);
            break;
    }
    if (!opened) {
        track_stream = TrackStream{};
        return 0;
    }
#ifndef KELVO_HAVE_SPEEX
    if (track_stream.rate != OUTPUT_RATE && track_stream.rate != 2 * OUTPUT_RATE) {
        std::printf("%s track at %u Hz: this build plays only 44100 and 22050 Hz\n",
                    format_name(format), track_stream.rate);
    }
#endif
    track.format = format;
    track_decode(1, 0);
    return 1;
}

int track_open(TrackFormat format, const char* path, uint64_t offset, uint64_t length) {
    track_close();
    if (format == TrackFormat::Mp3)
        std::printf("MP3 File: %s\n", path);
    else
        std::printf("%s File: %s\n", format_name(format), path);
    // A folder, a FIFO or a device holds no track, and is never waited on.
    std::FILE* f = open_regular_file(path);
    if (!f) return 0;
    return track_open_stream(format, f, offset, length);
}

int32_t track_decode(int32_t want, int loop) {
    want = std::clamp(want, 0, TRACK_CHUNK);
    if (track.format == TrackFormat::Mp3) return mp3_decode(want, loop);
    const uint32_t rate = track_stream.rate;
    while (queue_waiting() < want) {
        if (track.format == TrackFormat::None || track.failed || track.dead || track.at_end ||
            rate == 0)
            break;
        // Only as many frames of the stream as the request still needs.
        const int64_t need = want - queue_waiting();
        const int64_t in = need * rate / OUTPUT_RATE + 2;
        const int32_t n = read_stage(static_cast<int32_t>(std::min<int64_t>(in, STAGE_FRAMES)));
        if (n < 0) {
            track.failed = true;
            break;
        }
        if (n == 0) {
            if (!loop) {
                track.at_end = true;
                break;
            }
            if (track.pass_frames == 0) {
                track.dead = true;
                break;
            }
            track.pass_frames = 0;
            restart_conversion();
            if (!seek_stream(0)) {
                track.failed = true;
                break;
            }
            continue;
        }
        const int32_t made = convert(n);
        if (made < 0) {
            track.failed = true;
            break;
        }
        track.pass_frames += static_cast<uint64_t>(made);
    }
    return queue_waiting();
}

void track_take(int16_t* left, int16_t* right, int32_t n) {
    FrameQueue& q = track_queue;
    n = std::clamp(n, 0, q.tail - q.head);
    std::memcpy(left, q.left.data() + q.head, sizeof(int16_t) * n);
    std::memcpy(right, q.right.data() + q.head, sizeof(int16_t) * n);
    q.head += n;
}

void track_discard(int32_t n) {
    track_queue.head += std::clamp(n, 0, queue_waiting());
}

int track_finished() {
    if (track.format == TrackFormat::Mp3) return mp3_finished();
    return track.format == TrackFormat::None || track.failed || track.dead || track.at_end;
}

namespace {

// A looping MP3 is decoded from its start and the frames dropped; a file
// without frames is given up after a bounded read.
void mp3_seek(uint64_t frames, int loop) {
    const uint64_t bound = frames * MP3_BYTES_PER_SECOND / OUTPUT_RATE + MP3_SEEK_SLACK;
    uint64_t remaining = frames;
    while (remaining > 0) {
        const int32_t want = static_cast<int32_t>(std::min<uint64_t>(remaining, MP3_CHUNK));
        const int32_t got = std::min(mp3_decode(want, loop), want);
        if (got == 0 && mp3_finished()) break;
        if (mp3_bytes_read() > bound) {
            std::printf("MP3 track: no place %llu frames in within %llu bytes; silence\n",
                        static_cast<unsigned long long>(frames),
                        static_cast<unsigned long long>(bound));
            mp3_close();
            return;
        }
        track_discard(got);
        remaining -= static_cast<uint64_t>(got);
        // A looping track repeats itself: only the place within a pass counts.
        if (const uint64_t pass = mp3_pass_frames()) remaining %= pass;
    }
}

}  // namespace

void track_seek(uint64_t frames, int loop) {
    if (track.format == TrackFormat::None || frames == 0) return;
    if (track.format == TrackFormat::Mp3) {
        if (frames >= TRACK_FRAMES_MAX) {
            mp3_close();
            return;
        }
        return mp3_seek(frames, loop);
    }
    const uint64_t pass = pass_output_frames();
    if (loop && pass) frames %= pass;
    queue_clear();
    restart_conversion();
    if (frames >= TRACK_FRAMES_MAX || (pass && frames >= pass) ||
        !seek_stream(frames * track_stream.rate / OUTPUT_RATE)) {
        track.at_end = true;  // silence until the track is played anew
        return;
    }
    track.at_end = track.dead = track.failed = false;
    track.pass_frames = frames;
}

int32_t feed_track(TrackFormat format, const uint8_t* data, size_t size) {
    static std::array<int16_t, 512> left, right;
    int32_t total = 0;
    if (size == 0) return 0;
    for (int run = 0; run < 3; ++run) {
        std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
        if (!track_open_stream(format, f, 0, size)) return total;
        const int loop = run != 0;
        if (run == 2) track_seek(size / 3 + 1, loop);
        // Enough requests to pass the end of a short file, and few enough
        // to keep each run quick.
        for (int call = 0; call < 8; ++call) {
            const int32_t got = std::min(track_decode(512, loop), 512);
            track_take(left.data(), right.data(), got);
            total += got;
            if (got == 0 && track_finished()) break;
        }
        track_close();
    }
    return total;
}
