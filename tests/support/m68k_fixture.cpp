/*
 * Resets the emulated memories and places 68000 code or data in them by machine address.
 */
#include "support/m68k_fixture.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "common/memory.h"
#include "support/machine_memory.h"
#include "video/palette.h"

void m68k_fixture_memory() {
    test_memory_reset();
    std::memset(palette_ram, 0, sizeof palette_ram);
    palette_select_bank(0);
}

void m68k_fixture_words(uint32_t address, std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) {
        // For example, 0xC00002 becomes offset 2 of the BIOS image; a word outside both ranges is
        // dropped.
        if (address < PRG_RAM_SIZE)
            set_host_word(mem.prg_ram, address, w);
        else if (address >= 0xC00000 && address < 0xC80000)
            set_host_word(mem.bios_rom, address - 0xC00000, w);
        address += 2;
    }
}
