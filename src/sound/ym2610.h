// The YM2610 sound chip as the Z80 sees it.
#pragma once
#include <cstdint>

void ym2610_setup();  // clears both timers, then ym2610_init(8 MHz, 22050, pcm_ram)
int ym2610_write(int port, uint8_t value);
uint8_t ym2610_read(int port);
// Renders n stereo frames (interleaved signed 16-bit, left first) through the
// output stage, the CD samples of cdda_fill mixed in.
void ym2610_update(int16_t* out, int n);
// Advances the chip's timer clock by one scan line.
void timer_tick();
void timer_clock_reset();
