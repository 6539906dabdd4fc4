// The machine record: the one program-wide value that holds all of the
// emulated console. `state` is what a running console is (the records of
// both CPUs, video, the CD controller, the latches, the frame loop's place,
// sound, and the memories); `wiring` is this program's own (lookup tables,
// converted colours and tile flags, buffer lines, the opcode table, the
// transfer area's host address), all of it rebuilt from the state at
// power-on and after a load.
//
// Units keep their old names as constant references bound into `machine`
// (`inline constexpr LspcState& lspc = machine.state.video.lspc;`): such a
// reference folds to the record's address plus an offset, so the hot paths
// reach every field at a fixed address with no extra load.
//
// This folder holds types only; the field lists that save states walk are in
// machine/machine_state.h.
#pragma once
#include <cstdint>

#include "state/cpu.h"
#include "state/latches.h"
#include "state/memory.h"
#include "state/sound.h"
#include "state/video.h"

// The frame loop's 2: interrupts once per frame; 0: once per line (one game).
constexpr int32_t RENDER_MODE_FRAME = 2;
// The watchdog resets the machine when the game has not kicked it for this many frames.
constexpr int32_t WATCHDOG_FRAMES = 180;

struct CpuState {
    M68kContext main;
    // The 68000's PC as an address (main.pc is a host address), and the Z80's
    // PC and SP: set by a save from the live pointers, read by a load.
    uint32_t main_pc;
    Z80Context sound;
    uint16_t sound_pc, sound_sp;
};

// The frame loop's place in the frame, its watchdog and the loader's progress.
struct FrameState {
    int32_t render_mode = RENDER_MODE_FRAME;
    int32_t frame_loop_line = 1;                 // line being run, 1-264
    int32_t watchdog_counter = WATCHDOG_FRAMES;  // frames left before the watchdog resets
    int32_t first_boot_done = 0;
    int32_t autoack_game = 0;
    // The raster timer's line countdown in render mode 0; the machine reset leaves it.
    uint32_t line_countdown = 0, line_countdown_active = 0;
    // False while a load runs; set when boot loading or a BIOS load request
    // has finished (the frame loop then switches the display layers back on).
    int32_t load_finished = 0;
};

// The records (the memories are MachineMemory, beside them in MachineState).
struct MachineRecords {
    CpuState cpu;
    VideoState video;
    CdControllerState cd;
    LatchState latches;
    FrameState frame;
    SoundState sound;
};

// The records and the memories. A load fills a copy of the records and
// checks it before it assigns them (MachineRecords is copied; the memories'
// buffers stay where they are and only their contents are replaced).
struct MachineState : MachineRecords {
    MachineMemory memory;
};

// The M68000 interpreter's instruction handlers: one per opcode word.
using M68kHandler = int32_t (*)(uint32_t op);

// Nothing to do: the interrupt logic until the frame loop installs its own.
inline void interrupt_logic_none() {}

// The opcode table comes first and the part is aligned to 4 KB: its offset in
// the record is then an immediate of the handheld's ARM code, and the
// 68000's dispatch indexes it from one base register.
struct alignas(4096) MachineWiring {
    M68kHandler opcode_table[65536]{};
    // Video: every console colour in RGB565, the palettes so converted, and
    // each 16-colour palette's colours in pairs for the renderers, with the
    // pass in which each was last checked (never 0, which marks one unchecked).
    std::array<uint16_t, 32768> colour_table{};
    uint32_t host_palette[2][4096]{};
    alignas(64) uint32_t pair_colour_table[2][256][256]{};
    uint32_t pair_colours_checked[2][256]{};
    uint32_t pair_colours_pass = 1;
    // Which converted tiles are empty (sprites) or empty, full or mixed (fix).
    std::array<uint8_t, 32768> sprite_tile_used{};
    std::array<uint8_t, 4096> fix_tile_class{};
    // Byte 8t + y: bit i set when pixel i of row y of fix tile t is not transparent.
    std::array<uint8_t, 4096 * 8> fix_row_pixels{};
    // Output lines of tile k of a sprite with vertical shrink v, and the
    // source rows to advance before each (16-byte aligned: read as words).
    uint8_t shrink_tile_lines[256][32]{};
    alignas(16) uint8_t shrink_row_steps[256][32][16]{};
    // The render buffer's lines, and the screen lines the fix layer draws into.
    uint16_t* buffer_line[256]{};
    uint16_t* fix_line[224]{};
    // Sound: the tables built from the clock and rate.
    Ym2610Tables ym2610_tables{};
    // Where files pass on their way into the memories: in program RAM.
    uint8_t* transfer_area = nullptr;
    // Recomputes the 68000's interrupt level from the video controller's
    // pending flags (the frame loop installs it).
    void (*interrupt_update)() = interrupt_logic_none;
};

struct Machine {
    MachineState state;
    MachineWiring wiring;
};

extern Machine machine;
