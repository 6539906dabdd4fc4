// Controller input: the handheld's buttons to the console's registers.
#pragma once
#include <array>
#include <cstdint>

// The controller registers as the 68000 reads them, and the buttons as last
// read (for the edges). Its fields are listed for save states in
// machine/machine_state.h.
struct InputState {
    uint32_t last_raw_buttons = 0;
    uint8_t p1 = 0xFF, p2 = 0xFF, system = 0x0F;
};
extern InputState input;
// Which handheld button gives each console input: the user's setting.
extern std::array<int8_t, 19> button_map;
// The user's commands (UserCommand bits) read since the frame loop last took them.
extern uint32_t user_commands;

uint32_t read_buttons(int player);
void poll_controllers();
void input_reset();
void input_clear();
void button_map_default();
