// Minimal stand-in until controller input lands.
#include "memmap/input.h"

uint8_t input_p1 = 0xFF;
uint8_t input_p2 = 0xFF;
uint8_t input_system = 0x0F;
std::array<int8_t, 19> button_map{};
uint32_t last_raw_buttons = 0;

uint32_t read_buttons(int) { return 0; }
void poll_controllers() {}
void input_reset() {
    input_p1 = 0xFF;
    input_p2 = 0xFF;
    input_system = 0x0F;
}
void input_clear() { input_p1 = input_p2 = input_system = 0xFF; }
void button_map_default() {}
