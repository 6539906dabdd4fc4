#include "memmap/sound_cpu.h"

#include "common/machine_values.h"
#include "cpu/z80/z80.h"
#include "sound/sound.h"
#include "sound/ym2610.h"

void sound_cpu_attach() {
    z80_context.port_in = z80_port_in;
    z80_context.port_out = z80_port_out;
}

void sound_cpu_latches_clear() {
    sound_latches.command = 0;
    sound_latches.reply = 0;
    sound_latches.command_pending = 0;
}

void ym2610_irq(int state) {
    if (state)
        z80_context.irq_request |= Z80_IRQ_LINE;
    else
        z80_context.irq_request &= ~Z80_IRQ_LINE;
}

// Only the low 8 bits of the port number are decoded. The ports a sound program
// uses to switch its NMI or its banks do nothing here: the NMI is always on and
// the whole address space is RAM.
uint8_t z80_port_in(uint16_t port) {
    switch (port & 0xFF) {
        case 0x00:
            sound_latches.command_pending = 0;
            return sound_latches.command;
        case 0x04:
            return ym2610_read(0);
        case 0x05:
            return ym2610_read(1);
        case 0x06:
            return ym2610_read(2);
        default:
            return 0;
    }
}

void z80_port_out(uint16_t port, uint8_t value) {
    switch (port & 0xFF) {
        case 0x04:
        case 0x05:
        case 0x06:
        case 0x07:
            // The chip's output so far is rendered before the write changes it.
            sound_sync(frame_loop_line);
            ym2610_write((port & 0xFF) - 4, value);
            break;
        case 0x0C:
            sound_latches.reply = value;
            break;
        default:
            break;
    }
}

void sound_command_write(uint8_t value) {
    sound_latches.command = value;
    sound_latches.command_pending = 1;
    z80_nmi();
}
