#include "machine/main_cpu.h"

#include <cstdio>
#include <cstdlib>

#include "cdrom/bios_services.h"
#include "common/memory.h"
#include "cpu/m68000/m68000.h"
#include "memmap/address_map.h"
#include "machine/cdda_commands.h"

uint8_t* console_check_pc(uint8_t* host_pc) {
    uint32_t address = static_cast<uint32_t>(host_pc - m68k.membase) & 0xFFFFFF;
    if (address < PRG_RAM_SIZE) {
        m68k.membase = mem.prg_ram;
        return mem.prg_ram + address;
    }
    if (address >= 0xC00000 && address < 0xC00000 + BIOS_ROM_SIZE) {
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

void main_cpu_attach() {
    m68k.check_pc = console_check_pc;
    m68k.read8 = m68k.fetch8 = m68k_read8;
    m68k.read16 = m68k.fetch16 = m68k_read16;
    m68k.read32 = m68k.fetch32 = m68k_read32;
    m68k.write8 = m68k_write8;
    m68k.write16 = m68k_write16;
    m68k.write32 = m68k_write32;
    if (!m68k.membase) m68k.membase = mem.prg_ram;
}

int32_t main_cpu_run(int32_t budget) {
    int32_t left = budget;
    while (left > 0) {
        left -= m68000_run(left);
        const uint32_t trap = m68k.exit_opcode;
        m68k.exit_opcode = 0;
        switch (trap) {
            case 0:
                return budget - left;  // the budget is spent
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
                break;  // any other Line-F word costs nothing
        }
    }
    return budget - left;
}
