// The MC68000 interpreter's glue: reset, runs, interrupts, registers and the
// BIOS trap words.
//
// How the console's interpreter differs from the chip: Line-F words end the run
// (the trap words are dispatched here, any other Line-F word costs nothing),
// address errors are never raised, multiplications and divisions take fixed
// counts, interrupts are autovectored with a fallback to vector 15 when the
// autovector is empty, every stacked PC carries bit 23 in bits 31-24, and STOP
// ends the run. The trace bit is kept in SR but tracing is not emulated: the
// console's software never sets it.
#include "cpu/m68000/m68000.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cdrom/bios_services.h"
#include "cpu/m68000/m68000_internal.h"
#include "common/memory.h"
#include "memmap/address_map.h"
#include "machine/cdda_commands.h"

M68kContext m68k;

namespace m68k_core {

bool run_parked = false;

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

uint8_t* m68000_check_pc(uint8_t* host_pc) {
    uint32_t address = static_cast<uint32_t>(host_pc - m68k.membase) & 0xFFFFFF;
    if (address < 0x200000) {
        m68k.membase = mem.prg_ram;
        return mem.prg_ram + address;
    }
    if (address >= 0xC00000 && address <= 0xC7FFFF) {
        m68k.membase = mem.bios_rom - 0xC00000;
        return m68k.membase + address;
    }
    std::printf("error!! PC=%x\n", address);
    // Code runs only from program RAM and the BIOS. The old region base is
    // kept, but the address is folded into that region, so the meaningless
    // code that follows is still read from inside its buffer.
    if (m68k.membase == mem.prg_ram) return mem.prg_ram + (address & (PRG_RAM_SIZE - 1));
    if (m68k.membase == mem.bios_rom - 0xC00000)
        return mem.bios_rom + (address & (BIOS_ROM_SIZE - 1));
    m68k.membase = mem.prg_ram;  // a reset vector that points nowhere
    return mem.prg_ram + (address & (PRG_RAM_SIZE - 1));
}

void m68000_build_table() {
    static bool built = false;
    if (!built) {
        build_opcode_table();
        built = true;
    }
}

void m68000_reset() {
    m68000_build_table();
    std::memset(&m68k, 0, sizeof m68k);
    m68k.check_pc = m68000_check_pc;
    m68k.read8 = m68k.fetch8 = m68k_read8;
    m68k.read16 = m68k.fetch16 = m68k_read16;
    m68k.read32 = m68k.fetch32 = m68k_read32;
    m68k.write8 = m68k_write8;
    m68k.write16 = m68k_write16;
    m68k.write32 = m68k_write32;
    m68k.sr_high = 0x27;
    m68k.irq_pending = 0;
    A(7) = m68k_read32(0);
    m68k.membase = mem.prg_ram;
    jump(m68k_read32(4));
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
    while (m68k.cycles > 0) {
        m68000_execute();
        switch (m68k.exit_opcode) {
            case TRAP_CDDA:
                cdda_command();
                break;
            case TRAP_EXIT:
                std::printf("NEOGEO: Exit requested by software...\n");
                std::fflush(stdout);
                std::exit(0);
            case TRAP_LOAD_FILES:
                bios_load_request();
                break;
            default:
                break;
        }
        m68k.exit_opcode = 0;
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
            if (!m68k.check_pc) m68k.check_pc = m68000_check_pc;  // before the first reset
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
