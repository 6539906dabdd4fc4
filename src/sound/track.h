// One CD audio track being played, whatever holds it: raw samples of a disc
// image's AUDIO track, a WAV, FLAC, Ogg Vorbis or MP3 file. Every format hands
// out 16-bit stereo frames at 22050 Hz, one output frame per emulated sample.
//
// There is one track at a time; its file is read only as far as each request
// needs, and a stretch of the file without sound costs a few requests of
// silence instead of one long stall.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

enum class TrackFormat : int32_t { None = 0, Raw = 1, Wav = 2, Flac = 3, Ogg = 4, Mp3 = 5 };

// The most frames one track_decode call gathers (larger requests are served
// in pieces by the caller).
constexpr int32_t TRACK_CHUNK = 4096;
// A disc plays at most 80 minutes: a saved place beyond that is silence.
constexpr uint64_t TRACK_FRAMES_MAX = uint64_t{80} * 60 * 22050;

// Opens a track in stream; the track owns the stream from now on (closed by
// track_close or the next open, also on failure). Raw tracks are the length
// bytes from offset on of 44.1 kHz 16-bit stereo little-endian samples. The
// first samples are decoded at once, so that a decoder sets itself up while a
// command is carried out and not while sound renders. 1 when the stream holds
// a track of the format, 0 otherwise (the reason is printed).
int track_open_stream(TrackFormat format, std::FILE* stream, uint64_t offset = 0,
                      uint64_t length = 0);
// The same for a file, opened only when it is a regular file.
int track_open(TrackFormat format, const char* path, uint64_t offset = 0, uint64_t length = 0);
void track_close();
TrackFormat track_format();

// Decodes until at least want frames (at most TRACK_CHUNK) wait, the track
// ends or fails, or this call has read its share of the file; returns the
// frames waiting. At its end a looping track starts again; one that does not
// loop ends and gives no more frames.
int32_t track_decode(int32_t want, int loop);
void track_take(int16_t* left, int16_t* right, int32_t n);
void track_discard(int32_t n);
// 1 once no more frames will come without a new open.
int track_finished();
// Puts the open track at the place reached after handing out frames frames
// from its start, looping or not, without decoding more than a bounded part
// of the file. A place past the track's end (or past TRACK_FRAMES_MAX) leaves
// it finished: silence.
void track_seek(uint64_t frames, int loop);

// Feeds an untrusted track file of the format through the decoder: played
// through, looping and from a saved place, a few requests each. For the fuzz
// targets and the seed tests; returns the frames decoded.
int32_t feed_track(TrackFormat format, const uint8_t* data, size_t size);
