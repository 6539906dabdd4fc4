// Minimal stand-in until the 68000 interpreter lands.
#include "cpu/m68000/m68000.h"

namespace {
uint32_t pc_value = 0;
int pending_level = 0;
}  // namespace

void m68000_reset() { pending_level = 0; }
int32_t m68000_run(int32_t budget) { return budget; }
void m68000_raise_irq(int level) {
    if (level > pending_level) pending_level = level;
}
uint32_t m68000_get_reg(int reg) { return reg == 16 ? pc_value : 0; }
void m68000_set_reg(int reg, uint32_t value) {
    if (reg == 16) pc_value = value & 0xFFFFFF;
}
