#include "support/m68k_fixture.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "machine/memory.h"
#include "video/palette.h"


void m68k_fixture_memory() {
    memory_allocate();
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
