// Minimal stand-in until the address map lands: program RAM and the BIOS only.
#include "memmap/address_map.h"

#include <cstring>

#include "machine/memory.h"

std::array<uint8_t, 256> game_vector_copy{};

uint32_t m68k_read8(uint32_t a) {
    a &= 0xFFFFFF;
    if (a < 0x200000) return mem.prg_ram[a ^ 1];
    if ((a >> 20) == 0xC) return mem.bios_rom[(a & 0x7FFFF) ^ 1];
    return 0xFF;
}
uint32_t m68k_read16(uint32_t a) {
    a &= 0xFFFFFE;
    if (a < 0x200000) return host_word(mem.prg_ram, a);
    if ((a >> 20) == 0xC) return host_word(mem.bios_rom, a & 0x7FFFF);
    return 0xFFFF;
}
uint32_t m68k_read32(uint32_t a) { return (m68k_read16(a) << 16) | m68k_read16(a + 2); }
void m68k_write8(uint32_t a, uint32_t v) {
    a &= 0xFFFFFF;
    if (a < 0x200000) mem.prg_ram[a ^ 1] = static_cast<uint8_t>(v);
}
void m68k_write16(uint32_t a, uint32_t v) {
    a &= 0xFFFFFE;
    if (a < 0x200000) set_host_word(mem.prg_ram, a, static_cast<uint16_t>(v));
}
void m68k_write32(uint32_t a, uint32_t v) {
    m68k_write16(a, v >> 16);
    m68k_write16(a + 2, v & 0xFFFF);
}
void address_map_init() {
    std::memcpy(mem.prg_ram, mem.bios_rom, 256);
    std::memcpy(game_vector_copy.data(), mem.bios_rom, 256);
}
