// The Z80 in the console: the two one-byte latches between the 68000 and the
// Z80, the sound chip on the Z80's ports 4-7 and the chip's interrupt line.
#pragma once
#include <cstdint>

#include "state/machine.h"

// The latches between the 68000 and the Z80 live in the machine record.
inline constexpr SoundLatchState& sound_latches = machine.state.latches.sound;

// Puts the console's ports into the Z80's context.
void sound_cpu_attach();
// Power-on state of the latches.
void sound_cpu_latches_clear();
// The sound chip's interrupt output: asserts or clears the Z80's maskable line.
void ym2610_irq(int state);
uint8_t z80_port_in(uint16_t port);
void z80_port_out(uint16_t port, uint8_t value);
// The 68000's write to 0x320000: store the command and interrupt the Z80.
void sound_command_write(uint8_t value);
