// Game data sources: a folder, a zip archive or an ISO 9660 image.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

enum class SourceMode : int { Raw = 0, Zip = 1, Iso = 2 };

void source_open(const char* game_path);
void source_close();
int32_t file_open(const char* name, int attempt);
int32_t file_read(uint8_t* buffer, int32_t count);
void file_close();

// The kind of the open source (Raw until a source has been opened).
SourceMode source_mode();

// Longest path, in characters, that a folder file name may make when joined
// to the folder's path.
constexpr size_t RAW_PATH_MAX = 511;

// An ISO 9660 image, read by the system's own reader. The data of logical
// sector s lies at a place that depends on the layout (0-4) of the image.
struct IsoImage {
    FILE* stream = nullptr;
    uint64_t file_size = 0;  // bytes in the image file; bounds every directory
    uint8_t volume_descriptor[2048] = {};
    std::vector<uint8_t> root_directory;  // whole 2048-byte sectors
    int64_t next_sector = -1;
    uint32_t remaining = 0;
    uint32_t buffered = 0;
    uint32_t position = 0;
    int layout = 0;
    uint8_t sector_buffer[2048] = {};
};

// Byte offset in the image file of the data of logical sector s.
uint64_t iso_sector_offset(int layout, uint64_t sector);
// Takes over stream (closed on failure and by iso_close).
IsoImage* iso_open_stream(FILE* stream);
IsoImage* iso_open(const char* path);
int32_t iso_find(IsoImage* image, const char* name, int attempt);
int32_t iso_read(IsoImage* image, uint8_t* buffer, uint32_t count);
void iso_close(IsoImage* image);
