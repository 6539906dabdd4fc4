// The emulated console's memories, the BIOS image and the memory card.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "prg_ram and bios_rom hold 68000 words as host little-endian words");

constexpr size_t PRG_RAM_SIZE = 0x200000;
constexpr size_t Z80_RAM_SIZE = 0x10000;
constexpr size_t FIX_RAM_SIZE = 0x20000;
constexpr size_t SPR_RAM_SIZE = 0x400000;
constexpr size_t PCM_RAM_SIZE = 0x100000;
constexpr size_t BIOS_ROM_SIZE = 0x80000;
constexpr size_t BACKUP_RAM_SIZE = 8192;
constexpr uint32_t BIOS_CRC = 0xDF9DE490;

// prg_ram and bios_rom: the 68000 word at even address A is the host 16-bit
// word at byte offset A; the 68000 byte at A is the host byte at A ^ 1.
struct MachineMemory {
    uint8_t* prg_ram = nullptr;
    uint8_t* z80_ram = nullptr;
    uint8_t* fix_ram = nullptr;
    uint8_t* spr_ram = nullptr;
    uint8_t* pcm_ram = nullptr;
    uint8_t* bios_rom = nullptr;
    std::array<uint8_t, BACKUP_RAM_SIZE> backup_ram{};
};

extern MachineMemory mem;

// Set once "backup.bin" has been read into backup_ram; until then the stored
// card must not be overwritten.
extern bool backup_loaded;

struct BiosPatch {
    uint32_t offset;
    uint16_t word;
};
extern const std::array<BiosPatch, 11> bios_patch_table;

constexpr size_t BIOS_WORK_AREA_SIZE = 0xD00;  // 0x10F300-0x10FFFF
// In the 68000's own byte order: byte i is the 68000 byte at 0x10F300 + i.
extern const std::array<uint8_t, BIOS_WORK_AREA_SIZE> bios_work_area_image;

// Code regions carry this many bytes past their end, holding the loop
// instruction BRA.S *: an instruction fetched at the very end of program RAM
// or of the BIOS stays inside the buffer, and code that runs off the end
// loops there (the watchdog then resets the machine).
constexpr size_t FETCH_GUARD = 16;

// Allocates every buffer not allocated yet, zero-filled; 0 when one fails.
int memory_allocate();
int memory_init();
void memory_shutdown();

// Host-order helpers for prg_ram/bios_rom style buffers.
inline uint16_t host_word(const uint8_t* buf, uint32_t offset) {
    return *reinterpret_cast<const uint16_t*>(buf + offset);
}
inline void set_host_word(uint8_t* buf, uint32_t offset, uint16_t value) {
    *reinterpret_cast<uint16_t*>(buf + offset) = value;
}
