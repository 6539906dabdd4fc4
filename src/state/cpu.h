// The two CPUs' registers as the machine record holds them; the interpreters
// (cpu/m68000/, cpu/z80/) run on them in place.
#pragma once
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

// A register pair in a 32-bit slot: w holds the 16-bit value (bits 31-16 stay 0),
// b.h and b.l its two halves (the host is little-endian).
union Z80Pair {
    uint32_t w;
    struct {
        uint8_t l, h;
    } b;
};

constexpr uint8_t Z80_IRQ_LINE = 0x01;  // irq_request: maskable line asserted
constexpr uint8_t Z80_IRQ_NMI = 0x02;   // irq_request: NMI requested
constexpr uint8_t Z80_IFF1 = 0x01;      // int_flags
constexpr uint8_t Z80_IFF2 = 0x02;
constexpr uint8_t Z80_HALTED = 0x04;

struct Z80Context {
    uint8_t* pc;  // pc_base + Z80 PC
    uint32_t A, F;
    Z80Pair BC, DE, HL;
    uint8_t* sp;  // sp_base + Z80 SP
    uint8_t* pc_base;
    uint8_t* sp_base;
    Z80Pair IX, IY;
    uint32_t I;
    uint32_t A2, F2;  // the alternate set
    Z80Pair BC2, DE2, HL2;
    uint8_t irq_request;  // Z80_IRQ_LINE, Z80_IRQ_NMI
    uint8_t int_flags;    // Z80_IFF1, Z80_IFF2, Z80_HALTED
    uint8_t int_mode;     // 0, 1 or 2
    uint32_t irq_vector;  // bus data for modes 0 and 2; left 0
    void (*irq_ack)();
    void (*write8)(uint16_t address, uint8_t value);
    void (*write16)(uint16_t address, uint16_t value);
    uint8_t (*port_in)(uint16_t port);
    void (*port_out)(uint16_t port, uint8_t value);
    uint8_t (*read8)(uint16_t address);
    uint16_t (*read16)(uint16_t address);
    uint8_t* (*rebase_sp)(uint16_t address);
    uint8_t* (*rebase_pc)(uint16_t address);

    // State the chip keeps beyond the programmer's model.
    uint32_t R;    // refresh register (bit 7 only changes through LD R,A)
    uint32_t WZ;   // internal address latch (MEMPTR)
    uint8_t Q;     // 1 when the last instruction wrote the flags
    int32_t left;  // budget left when the last run stopped (below 0 unless HALT stopped it)
};
