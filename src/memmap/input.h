// Controller input: the handheld's buttons to the console's registers.
#pragma once
#include <array>
#include <cstdint>

#include "state/machine.h"

// The controller registers live in the machine record.
inline constexpr InputState& input = machine.state.latches.input;
// Which handheld button gives each console input: the user's setting.
extern std::array<int8_t, 19> button_map;
// The user's commands (UserCommand bits) read since the frame loop last took them.
extern uint32_t user_commands;

uint32_t read_buttons(int player);
void poll_controllers();
void input_reset();
void input_clear();
void button_map_default();
