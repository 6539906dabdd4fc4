// The MC68000 interpreter and its glue.
#pragma once
#include <cstdint>

constexpr uint16_t TRAP_LOAD_FILES = 0xFAC0;
constexpr uint16_t TRAP_CDDA = 0xFAC1;
constexpr uint16_t TRAP_EXIT = 0xFAC2;

void m68000_reset();
int32_t m68000_run(int32_t budget);
void m68000_raise_irq(int level);
uint32_t m68000_get_reg(int reg);
void m68000_set_reg(int reg, uint32_t value);
