// Tracks of plain samples: a disc image's AUDIO track (44.1 kHz 16-bit
// stereo little-endian, as a CD holds it) and WAV files of 16-bit PCM.
#include <sys/types.h>

#include <algorithm>
#include <cstring>

#include "sound/track_internal.h"

namespace {

struct PcmTrack {
    std::FILE* stream = nullptr;
    uint64_t start = 0;     // byte of the first frame
    uint64_t frames = 0;    // frames the file holds from start on
    uint64_t position = 0;  // next frame to read
    int32_t channels = 2;
};

PcmTrack pcm;

uint64_t stream_size(std::FILE* f) {
    if (fseeko(f, 0, SEEK_END) != 0) return 0;
    const off_t end = ftello(f);
    return end < 0 ? 0 : static_cast<uint64_t>(end);
}

uint32_t le16(const uint8_t* p) {
    return p[0] | (p[1] << 8);
}
uint32_t le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

int refuse(const char* why) {
    std::printf("WAV track: %s; silence\n", why);
    pcm_track_close();
    return 0;
}

// The samples of a file are little-endian; so is every host this runs on.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "samples are read as they lie");

}  // namespace

int raw_track_open(std::FILE* f, uint64_t offset, uint64_t length) {
    pcm_track_close();
    pcm.stream = f;
    const uint64_t size = stream_size(f);
    // A file shorter than its sheet says ends the track where the file ends.
    const uint64_t bytes = offset >= size ? 0 : std::min(length, size - offset);
    if (bytes < length)
        std::printf("Audio track: the file holds %llu of its %llu bytes\n",
                    static_cast<unsigned long long>(bytes),
                    static_cast<unsigned long long>(length));
    pcm.start = offset;
    pcm.frames = bytes / 4;
    pcm.channels = 2;
    track_stream.rate = 44100;
    track_stream.length = pcm.frames;
    return pcm_track_seek(0);
}

int wav_track_open(std::FILE* f) {
    pcm_track_close();
    pcm.stream = f;
    const uint64_t size = stream_size(f);
    uint8_t head[12];
    if (fseeko(f, 0, SEEK_SET) != 0 || std::fread(head, 1, 12, f) != 12 ||
        std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return refuse("not a RIFF WAVE file");
    bool have_format = false;
    uint64_t at = 12;
    // A file names its format before its samples; a few dozen chunks are
    // plenty for any real one.
    for (int chunk = 0; chunk < 64 && at + 8 <= size; ++chunk) {
        uint8_t h[8];
        if (fseeko(f, static_cast<off_t>(at), SEEK_SET) != 0 || std::fread(h, 1, 8, f) != 8) break;
        const uint64_t chunk_size = le32(h + 4);
        if (std::memcmp(h, "fmt ", 4) == 0) {
            uint8_t fmt[40] = {};
            if (chunk_size < 16 ||
                std::fread(fmt, 1, std::min<uint64_t>(chunk_size, sizeof fmt), f) < 16)
                return refuse("a damaged format chunk");
            uint32_t tag = le16(fmt);
            if (tag == 0xFFFE && chunk_size >= 40) tag = le16(fmt + 24);  // the extensible form
            const uint32_t channels = le16(fmt + 2);
            const uint32_t rate = le32(fmt + 4);
            const uint32_t bits = le16(fmt + 14);
            if (tag != 1 || bits != 16) return refuse("not 16-bit PCM");
            if (channels != 1 && channels != 2) return refuse("neither mono nor stereo");
            if (rate < TRACK_RATE_MIN || rate > TRACK_RATE_MAX) return refuse("an unusable rate");
            pcm.channels = static_cast<int32_t>(channels);
            track_stream.rate = rate;
            have_format = true;
        } else if (std::memcmp(h, "data", 4) == 0) {
            if (!have_format) return refuse("samples before their format");
            // A writer that could not know the length leaves it open.
            const uint64_t bytes = std::min(chunk_size, size - (at + 8));
            pcm.start = at + 8;
            pcm.frames = bytes / (2 * static_cast<uint64_t>(pcm.channels));
            track_stream.length = pcm.frames;
            return pcm_track_seek(0);
        }
        at += 8 + chunk_size + (chunk_size & 1);
    }
    return refuse("no samples");
}

int32_t pcm_track_read(int16_t* stage, int32_t frames) {
    if (!pcm.stream || pcm.position >= pcm.frames) return 0;
    const int32_t n = static_cast<int32_t>(
        std::min<uint64_t>(static_cast<uint64_t>(std::max(frames, 0)), pcm.frames - pcm.position));
    if (pcm.channels == 2) {
        const size_t got = std::fread(stage, 4, static_cast<size_t>(n), pcm.stream);
        pcm.position += got;
        if (got == 0) return -1;  // the file shrank or cannot be read
        return static_cast<int32_t>(got);
    }
    // Mono: read into the stage's upper half, then give both sides the sample.
    int16_t* mono = stage + n;
    const size_t got = std::fread(mono, 2, static_cast<size_t>(n), pcm.stream);
    pcm.position += got;
    for (size_t i = 0; i < got; ++i) stage[2 * i] = stage[2 * i + 1] = mono[i];
    if (got == 0) return -1;
    return static_cast<int32_t>(got);
}

int pcm_track_seek(uint64_t frame) {
    if (!pcm.stream || frame > pcm.frames) return 0;
    const uint64_t at = pcm.start + frame * 2 * static_cast<uint64_t>(pcm.channels);
    if (fseeko(pcm.stream, static_cast<off_t>(at), SEEK_SET) != 0) return 0;
    pcm.position = frame;
    return 1;
}

void pcm_track_close() {
    if (pcm.stream) std::fclose(pcm.stream);
    pcm = PcmTrack{};
}
