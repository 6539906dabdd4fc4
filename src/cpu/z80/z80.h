// The Z80 interpreter and the sound-CPU glue.
#pragma once
#include <cstdint>

// The two one-byte latches between the 68000 and the Z80.
extern uint8_t sound_command;
extern uint8_t sound_reply;
extern uint8_t sound_command_pending;

void z80_reset();
void z80_run(int32_t budget);
void z80_nmi();
void ym2610_irq(int state);
uint8_t z80_port_in(uint16_t port);
void z80_port_out(uint16_t port, uint8_t value);
// The 68000's write to 0x320000: store the command and interrupt the Z80.
void sound_command_write(uint8_t value);
