// The frame loop, machine reset, pacing, watchdog and interrupt logic.
#pragma once
#include <cstdint>

#include "common/machine_values.h"

constexpr int M68K_CYCLES_PER_LINE = 757;
constexpr int Z80_CYCLES_PER_LINE = 277;
constexpr uint32_t FRAME_MICROS = 16666;

// The frame loop only polls the controllers while paused; while fast_forward is
// set it does not wait for the frame's time and draws one frame in four.
extern int32_t frame_paused;
extern int32_t fast_forward;
// The sound output started (startup sets it).
extern int32_t sound_ok;

inline constexpr int32_t& first_boot_done = machine.state.frame.first_boot_done;
inline constexpr int32_t& autoack_game = machine.state.frame.autoack_game;
// The raster timer's line countdown in render mode 0; the machine reset leaves it.
inline constexpr uint32_t& line_countdown = machine.state.frame.line_countdown;
inline constexpr uint32_t& line_countdown_active = machine.state.frame.line_countdown_active;

// Runs frames until the machine stops; after_frame, when given, runs after each
// frame (the program's own commands).
void frame_loop(void (*after_frame)() = nullptr);
// Step 1 of the loop: the machine reset and sound on; 0 when the machine is
// not running.
int frame_loop_begin();
// Emulates one frame: the 264 lines, the frame-end work and the frame output.
void frame_step();
// The pacing that follows a frame (wait or skip).
void frame_pacing();
// The console's reset (the memories stay): what the watchdog and a game start do.
void machine_reset();
// Power-on state of the loop's own values; installs the interrupt logic.
void frame_loop_power_on();
void pacing_reset();
void update_interrupts();
void per_frame_step();
void per_line_step(int line);
