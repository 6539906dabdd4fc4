// The 68000 in the console: its memory callbacks, the code regions its program
// counter may point into, and the BIOS trap words that end its runs.
#pragma once
#include <cstdint>

constexpr uint16_t TRAP_LOAD_FILES = 0xFAC0;
constexpr uint16_t TRAP_CDDA = 0xFAC1;
constexpr uint16_t TRAP_EXIT = 0xFAC2;

// Puts the console's address map and code regions into the 68000's context
// (and forgets the error lines counted so far).
void main_cpu_attach();
// Code runs from program RAM and the BIOS only: the host address of a 68000
// PC, made even, with the context's region base and branch bounds set to
// match. Other addresses print "error!! PC=%x" (repeats only counted) and are
// folded into the current region.
uint8_t* console_check_pc(uint8_t* host_pc);
// Prints the counts of error lines held back (at exit).
void main_cpu_flush_errors();
// Runs the 68000 for a budget of clock cycles, carrying out every BIOS trap
// word it meets; returns the cycles used.
int32_t main_cpu_run(int32_t budget);
// Called when the program has asked to end (the exit trap), before the stop
// request ends the frame loop after this frame; a tool may end it otherwise itself.
extern void (*before_software_exit)();
