// Minimal stand-in until the frame loop lands.
#include "machine/frame_loop.h"

int32_t frame_loop_line = 1;
int32_t skip_frame = 0;
int32_t watchdog_counter = 180;
int32_t first_boot_done = 0;
int32_t autoack_game = 0;

void frame_loop() {}
void frame_step() {}
void frame_pacing() {}
void machine_reset() {}
void pacing_reset() {}
void update_interrupts() {}
void per_frame_step() {}
void per_line_step(int) {}
