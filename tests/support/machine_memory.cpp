#include "support/machine_memory.h"

#include <cstring>

#include "machine/memory.h"

void test_memory_reset() {
    memory_allocate();
    std::memset(mem.prg_ram, 0, PRG_RAM_SIZE);
    std::memset(mem.z80_ram, 0, Z80_RAM_SIZE);
    std::memset(mem.fix_ram, 0, FIX_RAM_SIZE);
    std::memset(mem.spr_ram, 0, SPR_RAM_SIZE);
    std::memset(mem.pcm_ram, 0, PCM_RAM_SIZE);
    std::memset(mem.bios_rom, 0, BIOS_ROM_SIZE);
    mem.backup_ram.fill(0);
}
