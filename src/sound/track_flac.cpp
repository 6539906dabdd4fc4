// FLAC tracks, decoded with libFLAC. The decoder hands over one block of
// frames at a time (at most 65535); a block waits here in 16-bit stereo and
// is staged from as the requests need it.
#include "sound/track_internal.h"

#ifdef KELVO_NO_FLAC
// A build without libFLAC: no FLAC track opens.
int flac_track_open(std::FILE* f) {
    std::printf("FLAC track: this build has no FLAC decoder; silence\n");
    if (f) std::fclose(f);
    return 0;
}
int32_t flac_track_read(int16_t*, int32_t) {
    return -1;
}
int flac_track_seek(uint64_t) {
    return 0;
}
void flac_track_close() {}
#else
#include <FLAC/stream_decoder.h>
#include <sys/types.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// The FLAC format stores a block's size in at most 16 bits, so a whole block fits in the waiting
// array.
constexpr uint32_t BLOCK_MAX = 65535;

// All state of the one open FLAC track. The callbacks get a null client pointer and reach this
// through the global instead.
struct FlacTrack {
    std::FILE* stream = nullptr;
    FLAC__StreamDecoder* decoder = nullptr;
    uint64_t size = 0;
    uint64_t budget = 0;  // bytes the current decoder call may still read
    // Set by read_cb when the decoder asks for more with the budget spent. It stays set until a
    // failed seek or a close clears it, so decoder_dead sees it after the call returns.
    bool over_budget = false;
    bool bad_format = false;  // a block the player cannot take
    // Channels and bits as the stream description gives them, used to check the open; write_cb
    // goes by each block's own header.
    uint32_t channels = 0;
    uint32_t bits = 0;
    std::array<int16_t, BLOCK_MAX * 2> block{};
    // Frames block_used up to block_frames still wait to be staged; equal counts mean the block is
    // empty.
    uint32_t block_frames = 0;
    uint32_t block_used = 0;
};

FlacTrack flac;

FLAC__StreamDecoderReadStatus read_cb(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                      size_t* bytes, void*) {
    // A spent budget aborts instead of reporting the end, so that a damaged file is not taken for
    // a track that finished. With 1048576 bytes allowed and 8192 asked for each time, 128 full
    // reads pass and the next one aborts.
    if (flac.budget == 0) {
        flac.over_budget = true;
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    }
    const size_t want = static_cast<size_t>(std::min<uint64_t>(*bytes, flac.budget));
    const size_t got = std::fread(buffer, 1, want, flac.stream);
    flac.budget -= got;
    *bytes = got;
    // A short read still goes on; no bytes at all means either a read error or the end of the
    // file.
    if (got == 0) {
        return std::ferror(flac.stream) ? FLAC__STREAM_DECODER_READ_STATUS_ABORT
                                        : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderSeekStatus seek_cb(const FLAC__StreamDecoder*, FLAC__uint64 offset, void*) {
    // fseeko would accept a place past the end, so the size measured at the open is the limit.
    if (offset > flac.size) return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    return fseeko(flac.stream, static_cast<off_t>(offset), SEEK_SET) == 0
               ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
               : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
}

FLAC__StreamDecoderTellStatus tell_cb(const FLAC__StreamDecoder*, FLAC__uint64* offset, void*) {
    const off_t at = ftello(flac.stream);
    if (at < 0) return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;
    *offset = static_cast<FLAC__uint64>(at);
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus length_cb(const FLAC__StreamDecoder*, FLAC__uint64* length, void*) {
    *length = flac.size;
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool eof_cb(const FLAC__StreamDecoder*, void*) {
    // The end flag is set by a read that ran into the end, and a successful fseeko clears it
    // again.
    return std::feof(flac.stream) != 0;
}

// Every block is taken to 16 bits; a single channel goes to both sides and
// channels past the second are left out.
FLAC__StreamDecoderWriteStatus write_cb(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                        const FLAC__int32* const buffer[], void*) {
    const uint32_t n = std::min(frame->header.blocksize, BLOCK_MAX);
    const uint32_t bits = frame->header.bits_per_sample;
    const uint32_t channels = frame->header.channels;
    // The output conversion relies on one rate for the stream, so a block with another rate ends
    // the track.
    if (bits < 4 || bits > 32 || channels == 0 || frame->header.sample_rate != track_stream.rate) {
        flac.bad_format = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    const FLAC__int32* l = buffer[0];
    const FLAC__int32* r = channels >= 2 ? buffer[1] : buffer[0];
    int16_t* out = flac.block.data();
    if (bits == 16) {
        for (uint32_t i = 0; i < n; ++i) {
            out[2 * i] = static_cast<int16_t>(l[i]);
            out[2 * i + 1] = static_cast<int16_t>(r[i]);
        }
    } else if (bits > 16) {
        // The low bits are dropped without rounding: a 24-bit 0x123456 shifts by 8 to 0x1234.
        const int shift = static_cast<int>(bits - 16);
        for (uint32_t i = 0; i < n; ++i) {
            out[2 * i] = static_cast<int16_t>(l[i] >> shift);
            out[2 * i + 1] = static_cast<int16_t>(r[i] >> shift);
        }
    } else {
        // Shifted as unsigned, since a negative value may not be portable to shift left: an 8-bit
        // -1 becomes 0xFFFFFF00, kept as -256.
        const int shift = static_cast<int>(16 - bits);
        for (uint32_t i = 0; i < n; ++i) {
            out[2 * i] = static_cast<int16_t>(static_cast<uint32_t>(l[i]) << shift);
            out[2 * i + 1] = static_cast<int16_t>(static_cast<uint32_t>(r[i]) << shift);
        }
    }
    flac.block_frames = n;
    flac.block_used = 0;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void metadata_cb(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void*) {
    if (m->type != FLAC__METADATA_TYPE_STREAMINFO) return;
    track_stream.rate = m->data.stream_info.sample_rate;
    // A total of 0 means the encoder did not know it, which matches the unknown length of
    // TrackStream.
    track_stream.length = m->data.stream_info.total_samples;
    flac.channels = m->data.stream_info.channels;
    flac.bits = m->data.stream_info.bits_per_sample;
}

// Damaged frames are skipped by the decoder itself.
void error_cb(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

int refuse(const char* why) {
    std::printf("FLAC track: %s; silence\n", why);
    flac_track_close();
    return 0;
}

// The normal end of the stream is not counted here; flac_track_read tests for it separately.
bool decoder_dead() {
    const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(flac.decoder);
    return state == FLAC__STREAM_DECODER_ABORTED ||
           state == FLAC__STREAM_DECODER_MEMORY_ALLOCATION_ERROR ||
           state == FLAC__STREAM_DECODER_SEEK_ERROR || flac.over_budget || flac.bad_format;
}

}  // namespace

int flac_track_open(std::FILE* f) {
    flac_track_close();
    if (!f) return 0;
    flac.stream = f;
    if (fseeko(f, 0, SEEK_END) != 0) return refuse("cannot be read");
    const off_t end = ftello(f);
    if (end < 0 || fseeko(f, 0, SEEK_SET) != 0) return refuse("cannot be read");
    // seek_cb and length_cb answer from this size, so it is set before the decoder starts.
    flac.size = static_cast<uint64_t>(end);
    flac.decoder = FLAC__stream_decoder_new();
    if (!flac.decoder) return refuse("not enough memory");
    FLAC__stream_decoder_set_md5_checking(flac.decoder, false);
    if (FLAC__stream_decoder_init_stream(flac.decoder, read_cb, seek_cb, tell_cb, length_cb, eof_cb,
                                         write_cb, metadata_cb, error_cb,
                                         nullptr) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return refuse("the decoder cannot start");
    // The budget starts at 0 after a close, and without this the first read would abort.
    flac.budget = TRACK_SEEK_BUDGET;
    if (!FLAC__stream_decoder_process_until_end_of_metadata(flac.decoder) || decoder_dead() ||
        track_stream.rate == 0)
        return refuse("not a FLAC stream, or a damaged one");
    if (track_stream.rate < TRACK_RATE_MIN || track_stream.rate > TRACK_RATE_MAX)
        return refuse("an unusable rate");
    if (flac.channels == 0 || flac.bits < 4) return refuse("a damaged stream description");
    return 1;
}

// Gives frames from one block at most, so it may return fewer than asked: a block of 4608 read
// 2048 at a time gives 2048, 2048 and 512, then the next call decodes again.
int32_t flac_track_read(int16_t* stage, int32_t frames) {
    if (!flac.decoder) return -1;
    while (flac.block_used >= flac.block_frames) {
        if (FLAC__stream_decoder_get_state(flac.decoder) == FLAC__STREAM_DECODER_END_OF_STREAM)
            return 0;
        // Emptied first, so that a count of 0 after the call shows that write_cb delivered
        // nothing.
        flac.block_frames = flac.block_used = 0;
        flac.budget = TRACK_READ_BUDGET;
        const bool ok = FLAC__stream_decoder_process_single(flac.decoder);
        if (!ok || decoder_dead()) {
            std::printf("FLAC track: a damaged stream; silence\n");
            return -1;
        }
        if (flac.block_frames == 0 &&
            FLAC__stream_decoder_get_state(flac.decoder) == FLAC__STREAM_DECODER_END_OF_STREAM)
            return 0;
        // A call that gave no block (metadata, a damaged frame) is followed
        // by another: each reads a bounded part of the file.
    }
    // A negative request counts as 0; cast directly, it would become a huge unsigned number.
    const uint32_t n =
        std::min(static_cast<uint32_t>(std::max(frames, 0)), flac.block_frames - flac.block_used);
    std::memcpy(stage, flac.block.data() + 2 * flac.block_used, sizeof(int16_t) * 2 * n);
    flac.block_used += n;
    return static_cast<int32_t>(n);
}

int flac_track_seek(uint64_t frame) {
    if (!flac.decoder) return 0;
    // Drops what waits from the old place; the seek itself fills the block again through write_cb.
    flac.block_frames = flac.block_used = 0;
    flac.budget = TRACK_SEEK_BUDGET;
    // With an unknown length, the decoder has to find out whether the place exists.
    if (track_stream.length && frame >= track_stream.length) return 0;
    // libFLAC finds the place by its seek table or by bisection, reading a
    // few frames; the block that holds it is handed over, from its start.
    if (!FLAC__stream_decoder_seek_absolute(flac.decoder, frame) || decoder_dead()) {
        // A failed seek leaves the decoder lost: it finds its way back only by a flush.
        FLAC__stream_decoder_flush(flac.decoder);
        // Left set, these would make decoder_dead fail the next read or seek too.
        flac.over_budget = flac.bad_format = false;
        return 0;
    }
    return 1;
}

void flac_track_close() {
    // The decoder goes before the stream its callbacks use. Both tests let this run with nothing
    // open, as flac_track_open does first.
    if (flac.decoder) FLAC__stream_decoder_delete(flac.decoder);
    if (flac.stream) std::fclose(flac.stream);
    flac.decoder = nullptr;
    flac.stream = nullptr;
    flac.size = flac.budget = 0;
    flac.over_budget = flac.bad_format = false;
    flac.channels = flac.bits = 0;
    flac.block_frames = flac.block_used = 0;
}
#endif  // KELVO_NO_FLAC
