// Minimal stand-in until the Z80 interpreter lands.
#include "cpu/z80/z80.h"

uint8_t sound_command = 0;
uint8_t sound_reply = 0;
uint8_t sound_command_pending = 0;

void z80_reset() {}
void z80_run(int32_t) {}
void z80_nmi() {}
void ym2610_irq(int) {}
uint8_t z80_port_in(uint16_t) { return 0; }
void z80_port_out(uint16_t, uint8_t) {}
void sound_command_write(uint8_t value) {
    sound_command = value;
    sound_command_pending = 1;
    z80_nmi();
}
