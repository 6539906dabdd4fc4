// CUE sheets: a disc image as one or more BIN files and the sheet that says
// where each track lies in them. The sheet is parsed with libcue; the tracks'
// places are worked out and checked here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A sheet names at most this many tracks, as a disc holds.
constexpr int32_t CUE_TRACKS_MAX = 99;

struct CueTrack {
    int32_t number = 0;   // 1 for the first track of the sheet
    bool audio = false;   // AUDIO; else a data track
    bool usable = false;  // its file is there and the track lies in it
    int layout = 0;    // data tracks: the sector layout (0 MODE1/2048, 2 MODE1/2352, 3 MODE2/2352)
    std::string path;  // the real path of its file
    uint64_t offset = 0;  // the byte of its INDEX 01 in the file
    uint64_t length = 0;  // bytes from there to the next track's first index, or the file's end
};

struct CueSheet {
    std::vector<CueTrack> tracks;
    int32_t data_track = -1;  // index in tracks of the first usable data track
};

// Parses sheet text whose FILE names are taken inside folder (a real path
// ending in "/"). Problems of single tracks are printed and leave the track
// unusable; false when the sheet itself cannot be used (then failure says why).
bool cue_parse(const char* text, const std::string& folder, CueSheet& sheet, const char*& failure);
// Reads the sheet at path (a regular file of at most CUE_BYTES_MAX bytes) and
// parses it against the folder that holds it.
bool cue_load(const char* path, CueSheet& sheet, const char*& failure);

constexpr size_t CUE_BYTES_MAX = 256 * 1024;
