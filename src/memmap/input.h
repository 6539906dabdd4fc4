// Controller input: the handheld's buttons to the console's registers.
#pragma once
#include <array>
#include <cstdint>

extern uint8_t input_p1;
extern uint8_t input_p2;
extern uint8_t input_system;
extern std::array<int8_t, 19> button_map;
extern uint32_t last_raw_buttons;
// The user's commands (UserCommand bits) read since the frame loop last took them.
extern uint32_t user_commands;

uint32_t read_buttons(int player);
void poll_controllers();
void input_reset();
void input_clear();
void button_map_default();
