// The Z80 interpreter: only the CPU. Memory is the machine's Z80 RAM (or a
// harness's callbacks); the ports are callbacks the machine installs.
#pragma once
#include <cstdint>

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

extern Z80Context z80_context;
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
