// The Z80 interpreter: only the CPU. Memory is the machine's Z80 RAM (or a
// harness's callbacks); the ports are callbacks the machine installs.
#pragma once
#include <cstdint>

#include "state/machine.h"

// The context lives in the machine record.
inline constexpr Z80Context& z80_context = machine.state.cpu.sound;
// Whole turns of a loop that polls a RAM flag are counted off the budget at
// once (they change nothing but the T-states and the refresh counter); tests
// turn it off to compare.
extern bool z80_skip_idle_loops;

// Clears the CPU state; the port callbacks and the acknowledge stay as installed.
void z80_reset();
void z80_run(int32_t budget);
void z80_nmi();

// Z80 view of PC and SP, for tools and tests.
uint16_t z80_get_pc();
void z80_set_pc(uint16_t address);
uint16_t z80_get_sp();
void z80_set_sp(uint16_t address);

// The default memory callbacks installed by z80_reset: plain RAM in mem.z80_ram.
uint8_t z80_ram_read8(uint16_t address);
uint16_t z80_ram_read16(uint16_t address);
void z80_ram_write8(uint16_t address, uint8_t value);
void z80_ram_write16(uint16_t address, uint16_t value);
uint8_t* z80_ram_rebase(uint16_t address);
