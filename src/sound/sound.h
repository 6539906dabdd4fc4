// Sound output: the chip rendered in emulated time on the main thread, the
// sound thread that hands the samples to the device, and the master volume.
#pragma once
#include <cstdint>

#include "state/machine.h"

constexpr int OUTPUT_RATE = 22050;

// Opens the audio device and starts the sound thread: 1 when both are up.
int sound_start();
// 0: sound on; 1: off; 2: toggled; anything else: off.
void sound_mute(int mode);
int32_t sound_is_enabled();
// Stops the sound thread, waits for it to end, and closes the device.
void sound_stop();
// The mixer's PCM level, limited to 0-90; a request for the present level is
// not sent again.
void set_volume(int32_t level);
int32_t get_volume();

// Main thread. Before every chip register write: renders up to the start of
// scan line `line` (1-264) of the present frame.
void sound_sync(int line);
// At the end of every frame: renders up to the frame's end (367.5 samples a
// frame at OUTPUT_RATE, the half carried to the next).
void sound_frame_end();
// Forgets the held samples and restarts emulated sound time at 0.
void sound_power_on();
SoundTime sound_time_get();
void sound_time_set(const SoundTime& t);
// A saved time the renderer can go on from: rendered where the frames ended.
bool sound_time_valid(const SoundTime& t);
// Frame ends since the program started (the power-on leaves the count).
uint64_t sound_frames_ended();

// Every frame the ring receives also goes to the sink, on the main thread; the
// chip is rendered while a sink is set even with no device. nullptr removes it.
using SoundCapture = void (*)(const int16_t* frames, int n, void* user);
void sound_set_capture(SoundCapture sink, void* user);

// For tests: the renderer in place of the chip (nullptr restores the chip),
// and an observer the sound thread calls each time it goes idle: 1 while the
// run mode plays no sound, 2 while the output is muted.
void sound_set_render(void (*render)(int16_t* out, int n));
void sound_set_idle_hook(void (*hook)(int reason));
