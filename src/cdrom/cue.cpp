// CUE sheets: where each track of a disc image lies in its BIN files.
#include "cdrom/cue.h"

#ifdef KELVO_NO_CUE
// A build without libcue reads no sheets.
bool cue_parse(const char*, const std::string&, CueSheet& sheet, const char*& failure) {
    sheet = CueSheet{};
    failure = "this build reads no CUE sheets";
    return false;
}
bool cue_load(const char*, CueSheet& sheet, const char*& failure) {
    return cue_parse("", "", sheet, failure);
}
#else
#include <libcue.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/types.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "cdrom/source.h"
#include "common/helpers.h"
#include "common/regular_file.h"

namespace {

constexpr uint64_t AUDIO_SECTOR = 2352;

// The file of a FILE entry: inside the sheet's folder, a regular file.
// Its real path and size, or false with the reason printed.
bool resolve_file(const char* name, const std::string& folder, std::string& path, uint64_t& size) {
    std::string wanted = name ? name : "";
    // Sheets written on other systems separate folders with "\".
    for (char& c : wanted)
        if (c == '\\') c = '/';
    if (!raw_name_safe(wanted)) {
        std::printf("CUE sheet: FILE \"%s\" lies outside the game's folder\n", wanted.c_str());
        return false;
    }
    // Only raw sectors are read from a sheet's files: a sheet of WAV or FLAC
    // files (as audio CD rips have) plays no music from them.
    for (const char* compressed : {".wav", ".flac", ".ogg", ".mp3", ".ape", ".wv"}) {
        if (ends_with_nocase(wanted, compressed)) {
            std::printf("CUE sheet: FILE \"%s\" is not a BIN file of raw sectors\n",
                        wanted.c_str());
            return false;
        }
    }
    const std::string joined = folder + wanted;
    char real[PATH_MAX];
    if (joined.size() > RAW_PATH_MAX || !realpath(joined.c_str(), real)) {
        std::printf("CUE sheet: FILE \"%s\" is missing\n", wanted.c_str());
        return false;
    }
    if (std::string_view(real).substr(0, folder.size()) != folder) {
        std::printf("CUE sheet: FILE \"%s\" lies outside the game's folder\n", wanted.c_str());
        return false;
    }
    std::FILE* f = open_regular_file(real);
    if (!f) {
        std::printf("CUE sheet: FILE \"%s\" cannot be read as a plain file\n", wanted.c_str());
        return false;
    }
    off_t end = -1;
    if (fseeko(f, 0, SEEK_END) == 0) end = ftello(f);
    std::fclose(f);
    if (end < 0) {
        std::printf("CUE sheet: FILE \"%s\" cannot be read\n", wanted.c_str());
        return false;
    }
    path = real;
    size = static_cast<uint64_t>(end);
    return true;
}

// Bytes of one sector of a track's mode, and its data layout; 0 for a mode
// the console's discs never use.
uint64_t sector_bytes(TrackMode mode, int& layout) {
    switch (mode) {
        case MODE_AUDIO:
            layout = 0;
            return AUDIO_SECTOR;
        case MODE_MODE1:
            layout = 0;
            return 2048;
        case MODE_MODE1_RAW:
            layout = 2;
            return 2352;
        case MODE_MODE2_RAW:
            layout = 3;
            return 2352;
        default:
            return 0;
    }
}

// A sheet naming more tracks than a disc holds is refused before libcue,
// which would complain of each one.
int count_tracks(const char* text) {
    int n = 0;
    bool line_start = true;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n' || *p == '\r') {
            line_start = true;
        } else if (line_start && (*p == ' ' || *p == '\t')) {
            // indentation
        } else {
            if (line_start && starts_with_nocase(p, "TRACK")) ++n;
            line_start = false;
        }
    }
    return n;
}

// Where the first index of a track (INDEX 00 when it has one) lies, in sectors.
long first_index(const Track* t) {
    const long zero = track_get_index(t, 0);
    const long one = track_get_index(t, 1);
    return zero >= 0 && zero <= one ? zero : one;
}

}  // namespace

bool cue_parse(const char* text, const std::string& folder, CueSheet& sheet, const char*& failure) {
    sheet = CueSheet{};
    if (count_tracks(text) > CUE_TRACKS_MAX) {
        failure = "more tracks than a disc holds";
        return false;
    }
    Cd* cd = cue_parse_string(text);
    if (!cd) {
        failure = "not a CUE sheet libcue can read";
        return false;
    }
    const int n = cd_get_ntrack(cd);
    if (n < 1 || n > CUE_TRACKS_MAX) {
        cd_delete(cd);
        failure = n < 1 ? "no tracks" : "more tracks than a disc holds";
        return false;
    }
    // The file of the previous track and where it was: the byte of each
    // track's first index follows from the sectors of the ones before it.
    std::string file_name;
    std::string file_path;
    uint64_t file_size = 0;
    bool file_ok = false;
    uint64_t base = 0;  // byte of the previous track's first index in the file
    long base_sector = 0;
    uint64_t base_bytes = 0;  // sector size of the previous track
    sheet.tracks.resize(static_cast<size_t>(n));
    for (int i = 1; i <= n; ++i) {
        const Track* t = cd_get_track(cd, i);
        CueTrack& out = sheet.tracks[static_cast<size_t>(i - 1)];
        out.number = i;
        if (!t) continue;
        out.audio = track_get_mode(t) == MODE_AUDIO;
        const char* name = track_get_filename(t);
        const bool same_file = i > 1 && name && file_name == name;
        if (!same_file) {
            file_name = name ? name : "";
            file_ok = resolve_file(name, folder, file_path, file_size);
            base = 0;
            base_sector = 0;
            base_bytes = 0;
        }
        const uint64_t bytes = sector_bytes(track_get_mode(t), out.layout);
        const long start = first_index(t);
        const long one = track_get_index(t, 1);
        if (bytes == 0) {
            std::printf("CUE sheet: track %d has a mode this console never reads; silence\n", i);
            base_bytes = 0;  // the places after it in this file are unknown
            file_ok = false;
            continue;
        }
        if (one < 0 || start < base_sector || (same_file && base_bytes == 0)) {
            std::printf("CUE sheet: track %d has no INDEX 01 after the tracks before it\n", i);
            file_ok = false;
            continue;
        }
        if (!file_ok) continue;
        const uint64_t first_byte =
            same_file ? base + static_cast<uint64_t>(start - base_sector) * base_bytes
                      : static_cast<uint64_t>(start) * bytes;
        base = first_byte;
        base_sector = start;
        base_bytes = bytes;
        out.path = file_path;
        out.offset = first_byte + static_cast<uint64_t>(one - start) * bytes;
        // The track ends where the next one of the same file begins.
        uint64_t end = file_size;
        if (i < n) {
            const Track* next = cd_get_track(cd, i + 1);
            const char* next_name = next ? track_get_filename(next) : nullptr;
            if (next && next_name && file_name == next_name) {
                const long next_start = first_index(next);
                if (next_start < one) {
                    std::printf("CUE sheet: tracks %d and %d overlap\n", i, i + 1);
                    continue;
                }
                end = out.offset + static_cast<uint64_t>(next_start - one) * bytes;
            }
        }
        if (out.offset >= file_size) {
            std::printf("CUE sheet: track %d starts past the end of its file\n", i);
            continue;
        }
        if (end > file_size) {
            std::printf("CUE sheet: track %d: its file is shorter than the sheet says\n", i);
            end = file_size;
        }
        out.length = end - out.offset;
        out.usable = true;
        if (!out.audio && sheet.data_track < 0) sheet.data_track = i - 1;
    }
    cd_delete(cd);
    if (sheet.data_track < 0) {
        failure = "no data track that can be read";
        return false;
    }
    return true;
}

bool cue_load(const char* path, CueSheet& sheet, const char*& failure) {
    sheet = CueSheet{};
    std::FILE* f = open_regular_file(path);
    if (!f) {
        failure = "not a plain file that can be read";
        return false;
    }
    std::string text(CUE_BYTES_MAX + 1, '\0');
    const size_t got = std::fread(text.data(), 1, text.size(), f);
    std::fclose(f);
    if (got > CUE_BYTES_MAX) {
        failure = "larger than any CUE sheet";
        return false;
    }
    text.resize(got);
    if (text.find('\0') != std::string::npos) {
        failure = "not a text file";
        return false;
    }
    std::string folder = path;
    const size_t cut = folder.rfind('/');
    folder = cut == std::string::npos ? "." : folder.substr(0, cut + 1);
    char real[PATH_MAX];
    if (!realpath(folder.c_str(), real)) {
        failure = "its folder cannot be read";
        return false;
    }
    folder = real;
    if (folder.back() != '/') folder += '/';
    return cue_parse(text.c_str(), folder, sheet, failure);
}
#endif  // KELVO_NO_CUE
