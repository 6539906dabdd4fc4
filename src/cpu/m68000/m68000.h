// The MC68000 interpreter. It includes nothing of the console: memory comes
// through the context's callbacks, and a Line-F word ends a run and is reported.
#pragma once
#include <cstddef>
#include <cstdint>

// The whole CPU state between runs. Registers are r[0..7] = D0-D7 and
// r[8..15] = A0-A7 (A7 is the stack pointer of the current mode).
struct M68kContext {
    uint32_t r[16];
    uint8_t* pc;          // host address of the next opcode word (membase + 68000 PC)
    uint8_t sr_high;      // T (bit 7), S (bit 5), interrupt mask (bits 2-0)
    uint8_t x_flag;       // extend flag in bit 1
    uint8_t flags;        // unused: the condition codes are kept in flag_n..flag_c below
    uint8_t irq_pending;  // highest requested level not yet taken
    uint32_t other_sp;    // the inactive stack pointer
    uint32_t state;       // bit 0: stopped by STOP
    int32_t cycles;       // remaining budget of the current run
    uint8_t* membase;     // host address of 68000 address 0 for the PC's region
    // The code the PC may move to without a new check: check_pc sets these
    // for the region it chose. A target at host address t is taken at once
    // when (t - code_start) is even and below 2 * region_words (a jump or
    // return) or 2 * code_words (a relative branch, which may also land in
    // the region's guard); any other target goes through check_pc. Both 0:
    // every target is checked.
    uint8_t* code_start;
    uintptr_t code_words;
    uintptr_t region_words;
    // Returns the host PC for a new PC (any host pointer, taken relative to
    // membase), inside a code buffer; sets membase and the two fields above.
    uint8_t* (*check_pc)(uint8_t* host_pc);
    uint32_t (*read8)(uint32_t address);
    uint32_t (*read16)(uint32_t address);
    uint32_t (*read32)(uint32_t address);
    void (*write8)(uint32_t address, uint32_t value);
    void (*write16)(uint32_t address, uint32_t value);
    void (*write32)(uint32_t address, uint32_t value);
    uint32_t (*fetch8)(uint32_t address);
    uint32_t (*fetch16)(uint32_t address);
    uint32_t (*fetch32)(uint32_t address);
    uint32_t exit_opcode;  // Line-F word that ended the last run, 0 when the budget ran out
    // The condition codes as the instructions leave them, so that arithmetic
    // stores its results instead of packing bits: N is bit 31 of flag_n, Z is
    // set while flag_z is 0, V and C are 0 or 1. (flag_n and flag_z are kept
    // apart so that the compiler stores them as two plain words.)
    uint32_t flag_n;
    uint8_t flag_v;
    uint8_t flag_c;
    uint32_t flag_z;
};

extern M68kContext m68k;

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
