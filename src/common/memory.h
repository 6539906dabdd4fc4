// The emulated console's memories. Every chip and every unit of glue reads and
// writes them here; they are allocated once, with the program, and freed with it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "state/machine.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "prg_ram and bios_rom hold 68000 words as host little-endian words");

// Code regions carry this many bytes past their end, holding the loop
// instruction BRA.S *: an instruction fetched at the very end of program RAM
// or of the BIOS stays inside the buffer, and code that runs off the end
// loops there (the watchdog then resets the machine).
constexpr size_t FETCH_GUARD = 16;
// An opcode word and at most four extension words.
constexpr size_t LONGEST_INSTRUCTION_BYTES = 10;
constexpr uint16_t FETCH_GUARD_WORD = 0x60FE;  // BRA.S *

// The memories live in the machine record (state/memory.h).
inline constexpr MachineMemory& mem = machine.state.memory;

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
