// Sound output and the master volume.
#pragma once
#include <cstdint>

constexpr int OUTPUT_RATE = 22050;

int sound_start();
void sound_mute(int mode);
void sound_stop();
void set_volume(int32_t level);
int32_t get_volume();
// Rendering in emulated time: brings the chip's output up to the start of
// scan line `line` (1-264) of the current frame, and at the frame's end up to
// the frame's end. Before every chip register write the sound CPU's glue calls
// sound_sync.
void sound_sync(int line);
void sound_frame_end();
// Power-on state of the output: nothing rendered, nothing queued.
void sound_power_on();
