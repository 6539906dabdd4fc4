#include "machine/machine.h"

#include <cstring>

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
    memory_clear();
    backup_loaded = false;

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

void machine_state_capture(MachineState& s) {
    s.cpu.main = m68k;
    s.cpu.main_pc = m68000_pc();
    s.cpu.sound = z80_context;
    s.cpu.sound_pc = z80_get_pc();
    s.cpu.sound_sp = z80_get_sp();

    VideoState& v = s.video;
    v.lspc = lspc;
    v.vram = vram;
    std::memcpy(v.palette_ram, palette_ram, sizeof v.palette_ram);
    v.palette_bank = palette_bank;
    v.next_blit_line = next_blit_line;
    v.render_anim_timer = render_anim_timer;
    v.video_enabled = video_enabled;
    v.sprites_disabled = sprites_disabled;
    v.fix_disabled = fix_disabled;

    s.cd = cd_controller;

    s.latches.input = input;
    s.latches.sound = sound_latches;
    s.latches.game_vector_copy = game_vector_copy;

    FrameState& f = s.frame;
    f.render_mode = render_mode;
    f.frame_loop_line = frame_loop_line;
    f.watchdog_counter = watchdog_counter;
    f.first_boot_done = first_boot_done;
    f.autoack_game = autoack_game;
    f.line_countdown = line_countdown;
    f.line_countdown_active = line_countdown_active;
    f.load_finished = load_finished;

    s.sound.chip = ym2610;
    s.sound.timers = timer_scheduler;
    s.sound.cdda = cdda_state_get();
    s.sound.time = sound_time_get();
}

void machine_state_install(const MachineState& s, bool memories_replaced) {
    m68k = s.cpu.main;
    m68000_jump(s.cpu.main_pc);
    z80_context = s.cpu.sound;
    z80_set_pc(s.cpu.sound_pc);
    z80_set_sp(s.cpu.sound_sp);

    const VideoState& v = s.video;
    lspc = v.lspc;
    vram = v.vram;
    std::memcpy(palette_ram, v.palette_ram, sizeof palette_ram);
    palette_bank = v.palette_bank;
    next_blit_line = v.next_blit_line;
    render_anim_timer = v.render_anim_timer;
    video_enabled = v.video_enabled;
    sprites_disabled = v.sprites_disabled;
    fix_disabled = v.fix_disabled;
    host_palette_rebuild();
    if (memories_replaced) tile_flags_rebuild(mem.spr_ram, mem.fix_ram);

    cd_controller = s.cd;

    input = s.latches.input;
    sound_latches = s.latches.sound;
    game_vector_copy = s.latches.game_vector_copy;

    const FrameState& f = s.frame;
    render_mode = f.render_mode;
    frame_loop_line = f.frame_loop_line;
    watchdog_counter = f.watchdog_counter;
    first_boot_done = f.first_boot_done;
    autoack_game = f.autoack_game;
    line_countdown = f.line_countdown;
    line_countdown_active = f.line_countdown_active;
    load_finished = f.load_finished;
    transfer_area_attach();

    ym2610 = s.sound.chip;
    timer_scheduler = s.sound.timers;
    cdda_state_set(s.sound.cdda);
    sound_time_set(s.sound.time);
}
