// CD audio from MP3 files.
#pragma once
#include <cstdint>

void cdda_init();
void cdda_close();
void cdda_stop();
void cdda_poll();
void cdda_command();
// n CD samples for each side at 22050 Hz, at full scale; silence when no
// track plays. Called by the chip's rendering, on the main thread.
void cdda_fill(int16_t* left, int16_t* right, int n);
