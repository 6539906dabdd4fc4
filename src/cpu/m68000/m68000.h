// The MC68000 interpreter. It includes nothing of the console: memory comes
// through the context's callbacks, and a Line-F word ends a run and is reported.
#pragma once
#include <cstddef>
#include <cstdint>

#include "state/machine.h"

// The context lives in the machine record.
inline constexpr M68kContext& m68k = machine.state.cpu.main;

// Clears the CPU state (the memory callbacks stay) and loads SP and PC from
// vectors 0 and 1.
void m68000_reset();
// Runs until the budget is spent or a Line-F word ends the run (exit_opcode
// then holds it, and the budget left stays in cycles); returns the cycles used.
int32_t m68000_run(int32_t budget);
void m68000_raise_irq(int level);
uint32_t m68000_get_reg(int reg);
void m68000_set_reg(int reg, uint32_t value);

// For test harnesses and tools.
// Builds the opcode table if it is not built yet (m68000_reset does it too).
void m68000_build_table();
// Executes exactly one instruction at pc (no interrupt test first) and returns
// the clock cycles it took. A Line-F word takes 0 and leaves exit_opcode set.
int32_t m68000_step();
// The status register in the 68000's layout, and a full write of it
// (exchanging the stack pointers when the supervisor bit changes).
uint16_t m68000_get_sr();
void m68000_put_sr(uint16_t sr);
// The 68000 address of the next opcode word.
inline uint32_t m68000_pc() {
    return static_cast<uint32_t>(m68k.pc - m68k.membase) & 0xFFFFFF;
}
// Loads the program counter with a 68000 address (bit 0 dropped) through check_pc.
void m68000_jump(uint32_t address);
