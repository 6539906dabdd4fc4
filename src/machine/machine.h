// The machine: its power-on.
//
// The emulated state is machine.state (state/machine.h): the records of both
// CPUs, video, the CD controller, the latches, the frame loop and sound, each
// with its field list (machine_state.h), and the memories. Units reach their
// records through references bound into it. Save states and this power-on go
// over machine.state; both rebuild the wiring (machine.wiring) from it.
#pragma once

// Returns every piece of emulated state to what it is when the program starts:
// memories cleared (the card too), both CPUs cleared with the console's
// callbacks installed, video controller, palettes, tile flags, CD controller
// and DMA, latches, input, sound chip and timers, CD audio, loader, frame loop
// and the identified game. Every test fixture starts from here.
void machine_power_on();
