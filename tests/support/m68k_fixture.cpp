#include "support/m68k_fixture.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "machine/memory.h"
#include "video/palette.h"

namespace {
// Allocated as the machine's own start-up does, so that memory_shutdown may
// release them.
uint8_t* keep(size_t size) {
    return static_cast<uint8_t*>(std::calloc(size, 1));
}
}  // namespace

void m68k_fixture_memory() {
    if (!mem.prg_ram) mem.prg_ram = keep(PRG_RAM_SIZE);
    if (!mem.z80_ram) mem.z80_ram = keep(Z80_RAM_SIZE);
    if (!mem.fix_ram) mem.fix_ram = keep(FIX_RAM_SIZE);
    if (!mem.spr_ram) mem.spr_ram = keep(SPR_RAM_SIZE);
    if (!mem.pcm_ram) mem.pcm_ram = keep(PCM_RAM_SIZE);
    if (!mem.bios_rom) mem.bios_rom = keep(BIOS_ROM_SIZE);
    std::memset(mem.prg_ram, 0, PRG_RAM_SIZE);
    std::memset(mem.z80_ram, 0, Z80_RAM_SIZE);
    std::memset(mem.fix_ram, 0, FIX_RAM_SIZE);
    std::memset(mem.spr_ram, 0, SPR_RAM_SIZE);
    std::memset(mem.pcm_ram, 0, PCM_RAM_SIZE);
    std::memset(mem.bios_rom, 0, BIOS_ROM_SIZE);
    mem.backup_ram.fill(0);
    std::memset(palette_ram, 0, sizeof palette_ram);
    palette_select_bank(0);
}

void m68k_fixture_words(uint32_t address, std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) {
        if (address < PRG_RAM_SIZE)
            set_host_word(mem.prg_ram, address, w);
        else if (address >= 0xC00000 && address < 0xC80000)
            set_host_word(mem.bios_rom, address - 0xC00000, w);
        address += 2;
    }
}
