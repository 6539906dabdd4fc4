// The YM2610 sound chip: four FM channels, the SSG (three square waves, noise
// and an envelope), six ADPCM-A channels, the status register and timers A and B,
// as the Z80 sees them through four ports.
//
// The whole chip is one plain record with one program-wide instance, so the
// machine record can hold it and a save state can copy it byte for byte. It
// holds no pointer into itself: the FM operators name their accumulators by
// index. Its only pointers are the ADPCM sample memory (the machine's pcm_ram,
// which never moves) and the two callbacks; a restored copy must be given the
// same memory and callbacks again (ym2610_setup does).
//
// Everything runs on the main thread: the caller renders the sound up to the
// current moment of emulated time before every register write.
#pragma once
#include <array>
#include <cstdint>
#include <type_traits>

#include "state/machine.h"

// The chip and its timers live in the machine record.
inline constexpr Ym2610& ym2610 = machine.state.sound.chip;
inline constexpr TimerScheduler& timer_scheduler = machine.state.sound.timers;

// Builds every table and resets the chip; clock and rate in Hz (a rate below
// YM2610_MIN_RATE is taken as it, 0 renders silence). The chip reads
// its ADPCM samples from pcm (pcm_size bytes), reports its timers to
// timer_handler and its interrupt line to irq (either may be null).
void ym2610_init(int32_t clock, int32_t rate, const uint8_t* pcm, uint32_t pcm_size,
                 Ym2610TimerHandler timer_handler, Ym2610IrqHandler irq);
void ym2610_reset();
// Clears both timers, then sets the chip up at 8 MHz and 22050 Hz on pcm_ram;
// the chip calls irq(1) and irq(0) when its interrupt line rises and falls.
void ym2610_setup(void (*irq)(int state));
// Every chip and timer state back to power-on, keeping the interrupt callback.
void ym2610_power_on();

// Ports 0..3 (Z80 ports 4..7). A write returns the interrupt line.
int ym2610_write(int port, uint8_t value);
uint8_t ym2610_read(int port);

// Renders n stereo frames at the output rate into out: interleaved signed 16-bit
// samples, left then right, the chip's sum through the output stage's high-pass
// and the CD samples of cdda_fill mixed in at full scale. Any n (nothing for
// n <= 0); nothing is allocated.
void ym2610_update(int16_t* out, int n);

// A timer's overflow: sets its flag, reloads it; returns the interrupt line.
int ym2610_timer_over(int which);
// The chip starts (count > 0) or stops (count 0) timer which; step is the
// timer-clock units per count.
void timer_callback(int which, int32_t count, uint32_t step);
// Advances the timer clock by one scan line; each timer fires at most once.
void timer_tick();
// Back to time 0 with both timers stopped (the sound program starts them again).
void timer_clock_reset();
