// What the track formats share: each reads its file into a stage of
// interleaved 16-bit stereo frames at the rate it reports (the stream's own,
// or 22050 Hz for a 44.1 kHz Ogg, which the decoder synthesises at half
// rate); track.cpp turns them into 22050 Hz frames. MP3 makes its 22050 Hz
// frames itself; they all wait in the one queue.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>

#include "sound/sound.h"
#include "sound/track.h"

// Frames a stage holds.
constexpr int32_t STAGE_FRAMES = 2048;

// The open stream, as its format's reader describes it.
struct TrackStream {
    uint32_t rate = 0;    // frames a second; TRACK_RATE_MIN..TRACK_RATE_MAX
    uint64_t length = 0;  // frames in one pass; 0 when unknown
};
extern TrackStream track_stream;

// Rates a track may have. A rate above 48 kHz is refused: a disc's tracks are
// 44.1 kHz, and cutting such a rate down to 22050 Hz costs the filter more
// than a frame's time on the handheld.
constexpr uint32_t TRACK_RATE_MIN = 8000;
constexpr uint32_t TRACK_RATE_MAX = 48000;

// The most output frames one stage can make: a stage at the lowest rate.
constexpr int32_t STAGE_OUTPUT_MAX =
    static_cast<int32_t>(int64_t{STAGE_FRAMES} * OUTPUT_RATE / TRACK_RATE_MIN) + 64;

// Output frames waiting to be handed out: left/right[head..tail). One track
// plays at a time, so every format, MP3 too, fills this one queue; it holds a
// whole request and what one more stage (or MP3 frame) makes.
constexpr int32_t QUEUE_SIZE = TRACK_CHUNK + STAGE_OUTPUT_MAX + 256;
struct FrameQueue {
    std::array<int16_t, QUEUE_SIZE> left{};
    std::array<int16_t, QUEUE_SIZE> right{};
    int32_t head = 0;
    int32_t tail = 0;
};
extern FrameQueue track_queue;
// Moves the waiting frames to the front unless room more fit behind them.
void queue_make_room(int32_t room);
inline int32_t queue_waiting() {
    return track_queue.tail - track_queue.head;
}
inline void queue_clear() {
    track_queue.head = track_queue.tail = 0;
}

// Each format: open takes over the stream (closes it on failure) and fills
// track_stream; read gives up to frames stereo frames (0 at the end, -1 on a
// failure that ends the track); seek goes to a frame of the stream (0 the
// start); close frees everything.
int raw_track_open(std::FILE* f, uint64_t offset, uint64_t length);
int wav_track_open(std::FILE* f);
int32_t pcm_track_read(int16_t* stage, int32_t frames);
int pcm_track_seek(uint64_t frame);
void pcm_track_close();

int flac_track_open(std::FILE* f);
int32_t flac_track_read(int16_t* stage, int32_t frames);
int flac_track_seek(uint64_t frame);
void flac_track_close();

int ogg_track_open(std::FILE* f);
int32_t ogg_track_read(int16_t* stage, int32_t frames);
int ogg_track_seek(uint64_t frame);
void ogg_track_close();

// Bytes the reading formats may read for one request, and for one open or
// seek; a file that gives no sound in that many is taken as damaged.
constexpr uint64_t TRACK_READ_BUDGET = 1u << 20;
constexpr uint64_t TRACK_SEEK_BUDGET = 16u << 20;
