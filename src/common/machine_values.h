// Machine-wide values shared by every subsystem, and the requests that units
// below the frame loop make of it.
#pragma once
#include <cstdint>

#include "state/machine.h"

// The frame loop runs while this is nonzero; set by game_start, cleared by the
// quit combination.
extern int32_t machine_running;
// 1: sound and frame skipping; 2: frame skipping, no sound; 3: no skipping, no sound.
extern int32_t run_mode;
// 2: interrupts processed once per frame; 0: once per line (one game only).
inline constexpr int32_t& render_mode = machine.state.frame.render_mode;

constexpr int LINES_PER_FRAME = 264;

inline constexpr int32_t& frame_loop_line = machine.state.frame.frame_loop_line;  // 1-264
extern int32_t skip_frame;  // render_frame does not draw while set
inline constexpr int32_t& watchdog_counter = machine.state.frame.watchdog_counter;

// What the units below the frame loop ask of it. They only set a request;
// the frame loop reads each at its own moment and clears it.
struct FrameRequests {
    // The game wrote the watchdog: it is reloaded at the end of the frame.
    int32_t watchdog_kick;
    // A long load or a vector switch: the pacing restarts instead of catching
    // up the time spent.
    int32_t pacing_reset;
    // The game asked to exit, or the program must end (a signal, the window
    // closed): the frame loop returns after this frame.
    volatile int32_t stop;
};
extern FrameRequests frame_requests;
inline void request_pacing_reset() {
    frame_requests.pacing_reset = 1;
}
inline void request_stop() {
    frame_requests.stop = 1;
}

// The frame loop's interrupt logic: recomputes the 68000's interrupt level from
// the video controller's pending flags. The video controller calls it after an
// acknowledge; the frame loop installs it.
inline constexpr auto& interrupt_update = machine.wiring.interrupt_update;
