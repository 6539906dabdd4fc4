#include "common/machine_values.h"

int32_t machine_running = 0;
int32_t run_mode = 0;
int32_t render_mode = 2;

int32_t frame_loop_line = 1;
int32_t skip_frame = 0;
int32_t watchdog_counter = WATCHDOG_FRAMES;
FrameRequests frame_requests{};

namespace {
void no_interrupt_logic() {}
}  // namespace
void (*interrupt_update)() = no_interrupt_logic;
