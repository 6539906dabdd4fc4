// The YM2610 sound chip as the Z80 sees it.
#pragma once
#include <cstdint>

void ym2610_setup();  // clears both timers, then ym2610_init(8 MHz, 22050, pcm_ram)
int ym2610_write(int port, uint8_t value);
uint8_t ym2610_read(int port);
// Advances the chip's timer clock by one scan line.
void timer_tick();
void timer_clock_reset();
