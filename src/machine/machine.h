// The machine: its power-on.
//
// The emulated state is the records of MachineState (machine_state.h), each
// with its field list. Each unit keeps its record as its own program-wide
// instance (the 68000's context, the Z80's, the video controller's, the CD
// controller's, the sound chip's ...), so the hot paths reach every field at
// a fixed address; the memories sit in the bottom layer that every chip may
// include. Save states and this power-on go over those records.
#pragma once

// Returns every piece of emulated state to what it is when the program starts:
// memories cleared (the card too), both CPUs cleared with the console's
// callbacks installed, video controller, palettes, tile flags, CD controller
// and DMA, latches, input, sound chip and timers, CD audio, loader, frame loop
// and the identified game. Every test fixture starts from here.
void machine_power_on();
