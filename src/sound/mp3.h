// The MP3 decoder of the CD audio tracks: libmad, then speexdsp's resampler
// for streams whose rate is neither 44100 nor 22050 Hz. It hands out 16-bit
// stereo frames at 22050 Hz, one output frame per emulated sample.
//
// There is one decoder; it reads one file at a time. Every buffer is fixed:
// the compressed input, the decoded frames waiting to be handed out (the
// track's queue, track_take hands them out), and the resampler's scratch. libmad and speexdsp allocate their own state at the
// first frame of a file, which mp3_open decodes at once, and speexdsp again
// when a stream changes its rate midway; nothing else allocates.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// The most frames one mp3_decode call gathers (larger requests are served
// in pieces by the caller).
constexpr int32_t MP3_CHUNK = 4096;

// Opens the track at path ("MP3 File: %s\n") and decodes its first frame.
// 1 when the file opened, 0 when it cannot be read or is not a plain file
// (no decoder then).
int mp3_open(const char* path);
// The same for a stream already open for reading; the decoder owns it from
// now on (closed by mp3_close or the next open, also on failure).
int mp3_open_stream(std::FILE* stream);
// Frees the decoder's file and libmad state.
void mp3_close();
// 1 while a file is open.
int mp3_is_open();

// Decodes until at least want frames (at most MP3_CHUNK) wait in the track's
// queue, the track ends or fails, or this call has read its share of the
// file; returns the frames waiting. At the end of the file a looping track starts again from
// its first frame; one that does not loop ends and gives no more frames. A
// pass over the whole file that decodes nothing ends the track too, so a
// looping file without a single good frame cannot spin.
int32_t mp3_decode(int32_t want, int loop);
// 1 once no more frames will come without a new open: no file, a failed or
// dead file, or the end of a track decoded without looping.
int mp3_finished();
// Frames that one whole pass over the file gave, once a looping track has
// started again at least once; 0 before.
uint64_t mp3_pass_frames();
// Bytes of the file read since it was opened.
uint64_t mp3_bytes_read();

// Feeds an untrusted track file through the decoder, played through, looping
// and from a saved place, a few requests each (feed_track); the fuzz target
// and the seed tests call it. Returns the frames decoded.
int32_t feed_mp3_track(const uint8_t* data, size_t size);

// One libmad fixed-point value (28 fraction bits) as a 16-bit sample: bits
// 28..13, saturated, so that +1.0 and the decoder's overshoots stay positive.
inline int16_t mp3_sample(int32_t fixed) {
    const int32_t s = fixed >> 13;
    // One test for both ends: s + 32768 leaves 0..65535 only when clipping.
    if (static_cast<uint32_t>(s + 32768) > 65535u) [[unlikely]]
        return s < 0 ? int16_t{-32768} : int16_t{32767};
    return static_cast<int16_t>(s);
}
