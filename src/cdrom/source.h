// Game data sources: a folder, a zip archive, an ISO 9660 image, or a CUE
// sheet with its BIN files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <utility>

#include "common/regular_file.h"

enum class SourceMode : int { Raw = 0, Zip = 1, Iso = 2 };

void source_open(const char* game_path);
void source_close();
int32_t file_open(const char* name, int attempt);
int32_t file_read(uint8_t* buffer, int32_t count);
void file_close();

// The kind of the open source (Raw until a source has been opened). A CUE
// sheet's data track is read as an ISO image.
SourceMode source_mode();

// The place of an AUDIO track of the open CUE sheet, when the game came
// with one; false for every other track and source.
struct SheetAudio {
    bool usable = false;  // false: the sheet names the track but it cannot be played
    const char* path = nullptr;
    uint64_t offset = 0;
    uint64_t length = 0;
};
bool source_sheet_audio(int32_t track, SheetAudio& out);

// Refuses names that would lead outside the game's folder: absolute names
// and names with a ".." component.
bool raw_name_safe(std::string_view name);

// Longest path, in characters, that a folder file name may make when joined
// to the folder's path.
constexpr size_t RAW_PATH_MAX = 511;

// The most a Neo Geo CD disc holds: 80 minutes of 75 sectors a second, of
// 2048 data bytes each (2352 bytes each in a raw image). Every size a game's
// data source claims (the image, a directory, a file, a zip member) is
// checked against it before anything is allocated or read.
constexpr uint64_t DISC_SECTORS_MAX = 80 * 60 * 75;
constexpr uint64_t DISC_BYTES_MAX = DISC_SECTORS_MAX * 2048;
constexpr uint64_t DISC_IMAGE_BYTES_MAX = DISC_SECTORS_MAX * 2352;

// A directory of an ISO 9660 image: whole 2048-byte sectors, allocated
// without exceptions (a failure leaves bytes null).
struct IsoDirectory {
    uint8_t* bytes = nullptr;
    size_t size = 0;
    IsoDirectory() = default;
    IsoDirectory(const IsoDirectory&) = delete;
    IsoDirectory& operator=(const IsoDirectory&) = delete;
    IsoDirectory& operator=(IsoDirectory&& other) noexcept {
        std::swap(bytes, other.bytes);
        std::swap(size, other.size);
        return *this;
    }
    ~IsoDirectory() { delete[] bytes; }
};

// An ISO 9660 image, read by the system's own reader. The data of logical
// sector s lies at a place that depends on the layout (0-4) of the image.
struct IsoImage {
    FILE* stream = nullptr;
    uint64_t base = 0;       // the byte of sector 0 in the file (a sheet's data track)
    uint64_t file_size = 0;  // bytes of the image from base on; bounds every directory
    uint8_t volume_descriptor[2048] = {};
    IsoDirectory root_directory;
    int64_t next_sector = -1;
    uint32_t remaining = 0;
    uint32_t buffered = 0;
    uint32_t position = 0;
    int layout = 0;
    uint8_t sector_buffer[2048] = {};
};

// Byte offset in the image file of the data of logical sector s.
uint64_t iso_sector_offset(int layout, uint64_t sector);
// Takes over stream (closed on failure and by iso_close). On failure,
// iso_failure says why.
IsoImage* iso_open_stream(FILE* stream);
// The same for an image that is one track of a disc image file: the bytes
// [base, base + size) of stream, in the given layout.
IsoImage* iso_open_track(FILE* stream, uint64_t base, uint64_t size, int layout);
extern const char* iso_failure;
IsoImage* iso_open(const char* path);
int32_t iso_find(IsoImage* image, const char* name, int attempt);
int32_t iso_read(IsoImage* image, uint8_t* buffer, uint32_t count);
void iso_close(IsoImage* image);
