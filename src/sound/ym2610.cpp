// Minimal sound chip: stores register writes and reads 0, until the chip lands.
#include "sound/ym2610.h"

#include <array>

namespace {
std::array<uint8_t, 0x200> registers{};
uint8_t address_latch = 0;
int port_b = 0;
}  // namespace

void ym2610_setup() {
    registers.fill(0);
    address_latch = 0;
    port_b = 0;
}
int ym2610_write(int port, uint8_t value) {
    switch (port & 3) {
        case 0: address_latch = value; port_b = 0; break;
        case 2: address_latch = value; port_b = 1; break;
        case 1: if (!port_b) registers[address_latch] = value; break;
        case 3: if (port_b) registers[0x100 + address_latch] = value; break;
    }
    return 0;
}
uint8_t ym2610_read(int) { return 0; }
void timer_tick() {}
void timer_clock_reset() {}
void ym2610_update(int16_t* out, int n) {
    for (int i = 0; i < 2 * n; ++i) out[i] = 0;
}
