#include "support/machine_memory.h"

#include <cstdlib>
#include <cstring>

#include "machine/memory.h"

void test_memory_reset() {
    struct {
        uint8_t** slot;
        size_t size;
    } buffers[] = {{&mem.prg_ram, PRG_RAM_SIZE}, {&mem.z80_ram, Z80_RAM_SIZE},
                   {&mem.fix_ram, FIX_RAM_SIZE}, {&mem.spr_ram, SPR_RAM_SIZE},
                   {&mem.pcm_ram, PCM_RAM_SIZE}, {&mem.bios_rom, BIOS_ROM_SIZE}};
    for (auto& b : buffers) {
        if (!*b.slot) *b.slot = static_cast<uint8_t*>(std::calloc(b.size, 1));
        std::memset(*b.slot, 0, b.size);
    }
    mem.backup_ram.fill(0);
}
