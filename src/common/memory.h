// The emulated console's memories. Every chip and every unit of glue reads and
// writes them here; they are allocated once, with the program, and freed with it.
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

// Code regions carry this many bytes past their end, holding the loop
// instruction BRA.S *: an instruction fetched at the very end of program RAM
// or of the BIOS stays inside the buffer, and code that runs off the end
// loops there (the watchdog then resets the machine).
constexpr size_t FETCH_GUARD = 16;
// An opcode word and at most four extension words.
constexpr size_t LONGEST_INSTRUCTION_BYTES = 10;
constexpr uint16_t FETCH_GUARD_WORD = 0x60FE;  // BRA.S *

// prg_ram and bios_rom: the 68000 word at even address A is the host 16-bit
// word at byte offset A; the 68000 byte at A is the host byte at A ^ 1.
// The buffers are allocated by the constructor (zero-filled, the code regions
// with their guard) and never change place: nothing else allocates, swaps or
// frees them. A buffer that could not be allocated is null, which
// memory_allocated() reports.
struct MachineMemory {
    MachineMemory();
    ~MachineMemory();
    MachineMemory(const MachineMemory&) = delete;
    MachineMemory& operator=(const MachineMemory&) = delete;

    uint8_t* const prg_ram;
    uint8_t* const z80_ram;
    uint8_t* const fix_ram;
    uint8_t* const spr_ram;
    uint8_t* const pcm_ram;
    uint8_t* const bios_rom;
    std::array<uint8_t, BACKUP_RAM_SIZE> backup_ram{};
};

extern MachineMemory mem;

// 1 when every buffer exists.
int memory_allocated();
// Power-on contents: every buffer zero, the code guards in place, the card
// cleared. (The card's file is read again by memory_init.)
void memory_clear();

// Host-order helpers for prg_ram/bios_rom style buffers.
inline uint16_t host_word(const uint8_t* buf, uint32_t offset) {
    return *reinterpret_cast<const uint16_t*>(buf + offset);
}
inline void set_host_word(uint8_t* buf, uint32_t offset, uint16_t value) {
    *reinterpret_cast<uint16_t*>(buf + offset) = value;
}
