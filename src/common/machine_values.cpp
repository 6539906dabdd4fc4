/*
 * Storage for the run flags and frame requests, all zero at first.
 */
#include "common/machine_values.h"

int32_t machine_running = 0;
int32_t run_mode = 0;

int32_t skip_frame = 0;
FrameRequests frame_requests{};
