// Sound output and the master volume.
#pragma once
#include <cstdint>

constexpr int OUTPUT_RATE = 22050;

int sound_start();
void sound_mute(int mode);
void sound_stop();
void set_volume(int32_t level);
int32_t get_volume();
