// The 68000 address map.
#pragma once
#include <array>
#include <cstdint>

#include "state/machine.h"

// The game's copy of the vector table lives in the machine record.
inline constexpr std::array<uint8_t, 256>& game_vector_copy =
    machine.state.latches.game_vector_copy;

uint32_t m68k_read8(uint32_t address);
uint32_t m68k_read16(uint32_t address);
uint32_t m68k_read32(uint32_t address);
void m68k_write8(uint32_t address, uint32_t value);
void m68k_write16(uint32_t address, uint32_t value);
void m68k_write32(uint32_t address, uint32_t value);
void address_map_init();
