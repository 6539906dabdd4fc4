// The machine record: everything a running console is, gathered in one place.
//
// Each chip keeps its own state record in its own folder (the 68000's context,
// the Z80's, the video controller's, the sound chip's); the memories sit in
// the bottom layer that every chip may include. This record names every piece
// of emulated state, so that one function returns all of it to power-on and
// save states can store it. The pieces stay the units' own program-wide
// instances, reached by their own names in the hot paths (the interpreters
// store their flags straight into their contexts).
#pragma once
#include <array>
#include <cstdint>

#include "common/memory.h"
#include "cpu/m68000/m68000.h"
#include "cpu/z80/z80.h"
#include "sound/ym2610.h"
#include "video/lspc.h"

struct Machine {
    MachineMemory& memory;
    M68kContext& main_cpu;
    Z80Context& sound_cpu;
    LspcState& lspc;
    std::array<uint16_t, 65536>& vram;
    uint16_t (&palette_ram)[2][4096];
    uint32_t (&host_palette)[2][4096];
    std::array<uint16_t, 256>& cd_regs;
    Ym2610& sound_chip;
    TimerScheduler& sound_timers;
};

extern Machine machine;

// Returns every piece of emulated state to what it is when the program starts:
// memories cleared (the card too), both CPUs cleared with the console's
// callbacks installed, video controller, palettes, tile flags, CD controller
// and DMA, latches, input, sound chip and timers, CD audio, loader, frame loop
// and the identified game. Every test fixture starts from here.
void machine_power_on();
