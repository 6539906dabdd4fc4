/*
 * Resets the whole emulated machine, and copies its records out to a caller and back in. Both
 * directions treat the records as plain data, while host pointers, the host palette, tile flags
 * and the audio track are derived from them again. Power-on therefore clears each unit first and
 * attaches its callbacks afterwards, and an install puts the records in place before anything is
 * rebuilt from them.
 */
#include "machine/machine.h"

#include <cstring>
#include <memory>

#include "cdrom/loader.h"
#include "cdrom/source.h"
#include "common/game_fixes.h"
#include "common/machine_values.h"
#include "machine/frame_loop.h"
#include "machine/game_start.h"
#include "machine/machine_state.h"
#include "machine/main_cpu.h"
#include "machine/memory.h"
#include "memmap/address_map.h"
#include "memmap/cd_controller.h"
#include "memmap/input.h"
#include "memmap/sound_cpu.h"
#include "sound/cdda.h"
#include "sound/sound.h"
#include "sound/ym2610.h"
#include "video/loading.h"
#include "video/palette.h"
#include "video/tiles.h"
#include "video/video.h"

void machine_power_on() {
    source_close();
    // Every record to its power-on value (from the heap: the records are
    // about 170 KB), then the memories; the units below put their callbacks
    // and tables back.
    static_cast<MachineRecords&>(machine.state) = *std::make_unique<MachineRecords>();
    memory_clear();
    // The card in memory is now blank. With this flag false, memory_shutdown leaves backup.bin
    // alone until memory_init has read it again.
    backup_loaded = false;

    // Must come before main_cpu_attach, which points membase at program RAM only when it finds it
    // null.
    std::memset(&m68k, 0, sizeof m68k);
    main_cpu_attach();
    std::memset(&z80_context, 0, sizeof z80_context);
    z80_reset();
    sound_cpu_attach();
    sound_cpu_latches_clear();

    lspc = LspcState{};
    vram.fill(0);
    build_colour_table();
    std::memset(palette_ram, 0, sizeof palette_ram);
    std::memset(host_palette, 0, sizeof host_palette);
    palette_bank = 0;
    sprite_tile_used.fill(0);
    fix_tile_class.fill(0);
    fix_row_pixels.fill(0);
    video_power_on();
    loading_shutdown();

    cd_controller.regs.fill(0);
    cd_controller_reset();
    cd_controller.z80_guard_offset = 0;
    game_vector_copy.fill(0);
    input_reset();
    input.last_raw_buttons = 0;

    ym2610_setup(ym2610_irq);
    ym2610_power_on();
    cdda_power_on();
    sound_power_on();

    load_list = {};
    load_count = 0;
    load_finished = 0;
    transfer_area_attach();

    frame_loop_power_on();
    game_ngh = 0;
    game_fix_select();
    game_index = GAME_INDEX_UNLISTED;
    game_title[0] = 0;
    game_name[0] = 0;
    machine_running = 0;
    render_mode = 2;
}

void machine_state_capture(MachineRecords& s) {
    s = machine.state;
    // The copy holds the CPUs' positions as host pointers, so they are also stored as emulated
    // addresses, in s only.
    s.cpu.main_pc = m68000_pc();
    s.cpu.sound_pc = z80_get_pc();
    s.cpu.sound_sp = z80_get_sp();
}

void machine_state_install(const MachineRecords& s, bool memories_replaced) {
    // cdda_state_set reopens the track from a record of its own: the live
    // one is the machine's, which the assignment below replaces.
    const CddaState audio = s.sound.cdda;
    // Assigns the records part alone; the memories in machine.state stay as the caller left them.
    static_cast<MachineRecords&>(machine.state) = s;
    m68000_jump(s.cpu.main_pc);
    z80_set_pc(s.cpu.sound_pc);
    z80_set_sp(s.cpu.sound_sp);
    host_palette_rebuild();
    if (memories_replaced) tile_flags_rebuild(mem.spr_ram, mem.fix_ram);
    transfer_area_attach();
    cdda_state_set(audio);
}
