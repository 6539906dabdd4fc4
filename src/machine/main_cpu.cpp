#include "machine/main_cpu.h"

#include <cstdio>
#include <cstdlib>

#include "cdrom/bios_services.h"
#include "common/limited_print.h"
#include "common/machine_values.h"
#include "common/memory.h"
#include "cpu/m68000/m68000.h"
#include "machine/cdda_commands.h"
#include "memmap/address_map.h"
#include "platform/platform.h"

namespace {

LimitedLines pc_errors;

// The code region a host PC lies in: membase and the bounds of a branch's
// fast path. Branches may land in the guard words after the region (they
// loop there), as long as a whole instruction can still be read.
uint8_t* enter_region(uint8_t* start, uint32_t first_address, size_t size, uint32_t address) {
    static_assert(FETCH_GUARD >= LONGEST_INSTRUCTION_BYTES);
    m68k.membase = start - first_address;
    m68k.code_start = start;
    m68k.code_words = (size + FETCH_GUARD - LONGEST_INSTRUCTION_BYTES + 2) / 2;
    m68k.region_words = size / 2;
    return m68k.membase + address;
}

}  // namespace

void (*before_software_exit)() = nullptr;

uint8_t* console_check_pc(uint8_t* host_pc) {
    // Bit 0 is dropped as data accesses drop it: the chip would raise an
    // address error, and an odd PC would read every word misaligned.
    const uint32_t wanted = static_cast<uint32_t>(host_pc - m68k.membase) & 0xFFFFFF;
    const uint32_t address = wanted & ~1u;
    if (address < PRG_RAM_SIZE) return enter_region(mem.prg_ram, 0, PRG_RAM_SIZE, address);
    if (address >= 0xC00000 && address < 0xC00000 + BIOS_ROM_SIZE)
        return enter_region(mem.bios_rom, 0xC00000, BIOS_ROM_SIZE, address);
    char line[32];
    std::snprintf(line, sizeof line, "error!! PC=%x\n", wanted);
    limited_print(pc_errors, line, platform_micros());
    // Code runs only from program RAM and the BIOS. The old region is kept,
    // but the address is folded into it, so the meaningless code that
    // follows is still read from inside its buffer.
    if (m68k.membase == mem.bios_rom - 0xC00000)
        return enter_region(mem.bios_rom, 0xC00000, BIOS_ROM_SIZE,
                            0xC00000 + (address & (BIOS_ROM_SIZE - 1)));
    // Program RAM, or a reset vector that points nowhere.
    return enter_region(mem.prg_ram, 0, PRG_RAM_SIZE, address & (PRG_RAM_SIZE - 1));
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
    limited_flush(pc_errors);
}

void main_cpu_flush_errors() {
    limited_flush(pc_errors);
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
                if (before_software_exit) before_software_exit();
                request_stop();
                return budget;
            case TRAP_LOAD_FILES:
                bios_load_request();
                break;
            default:
                break;  // any other Line-F word costs nothing
        }
    }
    return budget - left;
}
