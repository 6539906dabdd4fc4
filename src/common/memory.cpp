/*
 * The constructor allocates the zero-filled buffers and the destructor frees them; prg_ram and
 * bios_rom, which hold 68000 code, also get the guard words behind their end. A failed allocation
 * leaves a null pointer, which memory_allocated reports and which makes memory_clear do nothing.
 */
#include "common/memory.h"

#include <cstdlib>
#include <cstring>

namespace {

void put_guard(uint8_t* p, size_t size) {
    // With a FETCH_GUARD of 16 this writes eight words, at offsets size to size + 14.
    for (size_t i = 0; i < FETCH_GUARD; i += 2) set_host_word(p, size + i, FETCH_GUARD_WORD);
}

uint8_t* allocate_code(size_t size) {
    // calloc's memory is zero-filled and aligned for any type, so to 4 bytes too;
    // pages never written cost nothing.
    auto* p = static_cast<uint8_t*>(std::calloc(size + FETCH_GUARD, 1));
    if (p) put_guard(p, size);
    return p;
}

uint8_t* allocate(size_t size) {
    return static_cast<uint8_t*>(std::calloc(size, 1));
}

}  // namespace

MachineMemory::MachineMemory()
    : prg_ram(allocate_code(PRG_RAM_SIZE)),
      z80_ram(allocate(Z80_RAM_SIZE)),
      fix_ram(allocate(FIX_RAM_SIZE)),
      spr_ram(allocate(SPR_RAM_SIZE)),
      pcm_ram(allocate(PCM_RAM_SIZE)),
      bios_rom(allocate_code(BIOS_ROM_SIZE)) {}

MachineMemory::~MachineMemory() {
    // free ignores null, so a buffer that was never allocated needs no test.
    for (uint8_t* p : {prg_ram, z80_ram, fix_ram, spr_ram, pcm_ram, bios_rom}) std::free(p);
}

int memory_allocated() {
    return mem.prg_ram && mem.z80_ram && mem.fix_ram && mem.spr_ram && mem.pcm_ram && mem.bios_rom;
}

void memory_clear() {
    if (!memory_allocated()) return;
    std::memset(mem.prg_ram, 0, PRG_RAM_SIZE);
    // The memset stops at PRG_RAM_SIZE, so the guard is rewritten separately.
    put_guard(mem.prg_ram, PRG_RAM_SIZE);
    std::memset(mem.bios_rom, 0, BIOS_ROM_SIZE);
    put_guard(mem.bios_rom, BIOS_ROM_SIZE);
    std::memset(mem.z80_ram, 0, Z80_RAM_SIZE);
    std::memset(mem.fix_ram, 0, FIX_RAM_SIZE);
    std::memset(mem.spr_ram, 0, SPR_RAM_SIZE);
    std::memset(mem.pcm_ram, 0, PCM_RAM_SIZE);
    mem.backup_ram.fill(0);
}
