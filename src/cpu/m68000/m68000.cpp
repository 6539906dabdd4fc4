// The MC68000 interpreter's entry points: reset, runs, interrupts and registers.
// The core knows nothing of the console: memory comes through the context's
// callbacks and check_pc, which the machine installs.
//
// How the console's interpreter differs from the chip: Line-F words end the run
// and are reported in exit_opcode (the machine dispatches the BIOS trap words;
// any other Line-F word costs nothing),
// address errors are never raised, multiplications and divisions take fixed
// counts, interrupts are autovectored with a fallback to vector 15 when the
// autovector is empty, every stacked PC carries bit 23 in bits 31-24, and STOP
// ends the run. The trace bit is kept in SR but tracing is not emulated: the
// console's software never sets it.
#include "cpu/m68000/m68000.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cpu/m68000/m68000_internal.h"

namespace m68k_core {

bool run_parked = false;

uint8_t* pc_far(uintptr_t target) {
    return m68k.check_pc(reinterpret_cast<uint8_t*>(target & ~uintptr_t{1}));
}

int32_t branch_far(uintptr_t target, int32_t cycles) {
    m68k.pc = pc_far(target);
    return cycles;
}

int32_t take_exception(uint32_t vector, uint32_t return_pc, int32_t cycles) {
    uint16_t sr = get_sr();
    if (!(m68k.sr_high & 0x20)) {
        uint32_t t = A(7);
        A(7) = m68k.other_sp;
        m68k.other_sp = t;
    }
    m68k.sr_high = (m68k.sr_high | 0x20) & 0x27;
    push32(stacked_pc(return_pc));
    push16(sr);
    jump(m68k.read32(vector * 4));
    return cycles;
}

int32_t take_interrupt(uint32_t level) {
    uint16_t sr = get_sr();
    if (!(m68k.sr_high & 0x20)) {
        uint32_t t = A(7);
        A(7) = m68k.other_sp;
        m68k.other_sp = t;
    }
    push32(stacked_pc(pc_address()));
    push16(sr);
    uint32_t target = m68k.read32(0x60 + 4 * level);
    // The console's autovectors may be left empty: such an interrupt goes
    // through the uninitialised-interrupt vector.
    if (target == 0) target = m68k.read32(0x3C);
    jump(target);
    m68k.sr_high = static_cast<uint8_t>(0x20 | level);
    m68k.state &= ~1u;
    m68k.irq_pending = 0;
    return 44;
}

}  // namespace m68k_core

using namespace m68k_core;

void m68000_build_table() {
    static bool built = false;
    if (!built) {
        build_opcode_table();
        built = true;
    }
}

void m68000_reset() {
    m68000_build_table();
    // The memory callbacks stay as the machine installed them.
    M68kContext keep = m68k;
    std::memset(&m68k, 0, sizeof m68k);
    m68k.check_pc = keep.check_pc;
    m68k.read8 = keep.read8;
    m68k.read16 = keep.read16;
    m68k.read32 = keep.read32;
    m68k.write8 = keep.write8;
    m68k.write16 = keep.write16;
    m68k.write32 = keep.write32;
    m68k.fetch8 = keep.fetch8;
    m68k.fetch16 = keep.fetch16;
    m68k.fetch32 = keep.fetch32;
    m68k.membase = keep.membase;
    m68k.sr_high = 0x27;
    A(7) = m68k.read32(0);
    jump(m68k.read32(4));
}

// One run of the interpreter; returns with exit_opcode set when a Line-F word
// ended it.
static void m68000_execute() {
    m68k.cycles -= check_interrupts();
    if (m68k.state & 1) {
        m68k.cycles = 0;
        return;
    }
    m68k.exit_opcode = 0;
    run_parked = false;
    int32_t cycles = m68k.cycles;
    while (cycles >= 0) {
        uint32_t op = fetch16();
        cycles -= opcode_table[op](op);
    }
    if (run_parked) {
        run_parked = false;
        cycles = (m68k.state & 1) ? 0 : cycles + PARK;
    }
    m68k.cycles = cycles;
}

int32_t m68000_run(int32_t budget) {
    m68k.cycles = budget;
    m68k.exit_opcode = 0;
    while (m68k.cycles > 0) {
        m68000_execute();
        if (m68k.exit_opcode) break;
    }
    return budget - m68k.cycles;
}

int32_t m68000_step() {
    run_parked = false;
    m68k.exit_opcode = 0;
    uint32_t op = fetch16();
    int32_t used = opcode_table[op](op);
    if (run_parked) {
        run_parked = false;
        used -= PARK;
    }
    m68k.cycles -= used;
    return used;
}

void m68000_raise_irq(int level) {
    if (level > m68k.irq_pending) m68k.irq_pending = static_cast<uint8_t>(level);
}

uint32_t m68000_get_reg(int reg) {
    if (reg >= 0 && reg <= 15) return m68k.r[reg];
    if (reg == 16) return m68000_pc();
    std::printf("m68000_get_reg Error!! %d.\n", reg);
    return 0;
}

void m68000_set_reg(int reg, uint32_t value) {
    switch (reg) {
        case 15:
            A(7) = value;
            return;
        case 16:
            jump(value);
            return;
        case 17:
            // Only the upper byte; the stack pointers are not exchanged.
            m68k.sr_high = static_cast<uint8_t>(value >> 8);
            return;
        case 19:
        case 20:
            m68k.other_sp = value;
            return;
        default:
            std::printf("m68000_set_reg Error!! %d, %x.\n", reg, value);
            return;
    }
}

uint16_t m68000_get_sr() {
    return get_sr();
}
void m68000_put_sr(uint16_t sr) {
    set_sr(sr);
}
void m68000_jump(uint32_t address) {
    jump(address);
}
