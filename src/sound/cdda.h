// CD audio: the disc's audio tracks are files named by their two-digit track
// number ("02.mp3" to "99.mp3", or .wav, .flac, .ogg) in a folder beside the
// game, or the AUDIO tracks of the game's disc image.
#pragma once
#include <cstdint>
#include <string>

#include "state/machine.h"

// Everything back to power-on: no track, no decoder, no folder, no archive.
void cdda_power_on();
// At each game start: the same as power-on; returns 1.
int cdda_init();
// Whether the game comes from a zip archive or an ISO image (then a folder
// named like the archive is searched too). Given after cdda_init.
void cdda_set_archive(int archive);
// Track track of the game's disc image (a CUE sheet): length bytes of raw
// CD samples from offset on in the file at path. Given after cdda_init; the
// track then plays from there and never from a file beside the game, and
// when it is not usable it is silent.
void cdda_set_disc_track(int32_t track, bool usable, const std::string& path, uint64_t offset,
                         uint64_t length);

// Carries out a command pair of the BIOS: 0 and 4 play track BCD(argument)
// looping, 1 and 5 play it once, 2 and 6 pause, 3 and 7 resume. Commands
// above 7, the pair (0, 0) and tracks outside 2..99 are ignored.
void cdda_execute(uint8_t command, uint8_t argument);
// Looks the track's file up and starts it; 1 when it plays, 0 when no file
// holds it (then the track is silent and remembered as missing).
int cdda_play(int32_t track);
// Stops the track; a later play opens its file again from the start.
void cdda_stop();
// Frees the decoder (at exit).
void cdda_close();

// n CD samples for each side at 22050 Hz, at full scale; silence when no
// track plays. Called by the chip's rendering, on the main thread.
void cdda_fill(int16_t* left, int16_t* right, int n);

CddaState cdda_state_get();
// Stops whatever plays, then opens the record's track, if it was playing or
// paused, and puts it at the record's position (without decoding more than a
// bounded part of the file; a place past that is silence).
void cdda_state_set(const CddaState& saved);

// The first entry of directory (in the order the system lists them, entries
// starting with "." skipped) whose name contains name, without regard to
// ASCII case. 1 and the entry's name in found, or 0.
int find_file_containing(const std::string& name, const std::string& directory, std::string& found);
