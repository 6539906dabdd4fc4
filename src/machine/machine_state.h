// The field list of every record of the machine's state (state/machine.h).
// A save state is the records written field by field; a load fills a copy,
// checks it, and only then puts it in place.
#pragma once
#include <array>
#include <cstdint>

#include "cpu/m68000/m68000.h"
#include "cpu/z80/z80.h"
#include "machine/state_fields.h"
#include "memmap/cd_controller.h"
#include "memmap/input.h"
#include "memmap/sound_cpu.h"
#include "sound/cdda.h"
#include "sound/sound.h"
#include "sound/ym2610.h"
#include "video/lspc.h"

// --- The field lists (declaration order; a record's size checks its list) ---

template <class V>
constexpr void visit_fields(CdControllerState& s, V& v) {
    // Nothing in this record is wiring, so a load replaces it whole. The transfer area depends on
    // it, which is why machine_state_install calls transfer_area_attach only after the records are
    // in place.
    field(v, s.regs);
    field(v, s.dma_address_a);
    field(v, s.dma_address_b);
    field(v, s.dma_count);
    field(v, s.z80_guard_offset);
    field(v, s.dma_fill_value);
    field(v, s.dma_mode);
    field(v, s.dma_type);
    field(v, s.upload_depth);
    field(v, s.upload_area_stack);
    field(v, s.upload_type);
    field(v, s.upload_bank);
}

template <class V>
constexpr void visit_fields(InputState& s, V& v) {
    field(v, s.last_raw_buttons);
    field(v, s.p1);
    field(v, s.p2);
    field(v, s.system);
}

template <class V>
constexpr void visit_fields(SoundLatchState& s, V& v) {
    field(v, s.command);
    field(v, s.reply);
    field(v, s.command_pending);
}

// A member that is itself a record is visited through its own list, so a field added to InputState
// or SoundLatchState is entered there and not here.
template <class V>
constexpr void visit_fields(LatchState& s, V& v) {
    field(v, s.input);
    field(v, s.sound);
    field(v, s.game_vector_copy);
}

template <class V>
constexpr void visit_fields(LspcState& s, V& v) {
    field(v, s.vram_address);
    field(v, s.vram_modulo);
    field(v, s.irq_control);
    field(v, s.anim_speed);
    field(v, s.anim_frame_timer);
    field(v, s.anim_counter);
    field(v, s.timer_reload);
    field(v, s.timer_target_line);
    field(v, s.current_line);
    field(v, s.line_counter);
    field(v, s.vblank_pending);
    field(v, s.timer_pending);
    field(v, s.counter_read);
}

// Only the emulated palette is listed. The host palette and the tile flags are derived data:
// machine_state_install rebuilds the first on each call, and the second when the memories were
// replaced.
template <class V>
constexpr void visit_fields(VideoState& s, V& v) {
    field(v, s.lspc);
    field(v, s.vram);
    field(v, s.palette_ram);
    field(v, s.palette_bank);
    field(v, s.next_blit_line);
    field(v, s.render_anim_timer);
    field(v, s.video_enabled);
    field(v, s.sprites_disabled);
    field(v, s.fix_disabled);
}

template <class V>
constexpr void visit_fields(FrameState& s, V& v) {
    field(v, s.render_mode);
    field(v, s.frame_loop_line);
    field(v, s.watchdog_counter);
    field(v, s.first_boot_done);
    field(v, s.autoack_game);
    field(v, s.line_countdown);
    field(v, s.line_countdown_active);
    // Of the loader's values that machine_power_on clears together, this one is saved; load_list
    // and load_count appear in no list here.
    field(v, s.load_finished);
}

template <class V>
constexpr void visit_fields(M68kContext& c, V& v) {
    field(v, c.r);
    // A host address, membase plus the 68000 address, which means nothing in another run. With the
    // PC at 0xC00402, membase is mem.bios_rom - 0xC00000, so pc is mem.bios_rom + 0x402, while
    // main_pc keeps 0xC00402.
    v.wiring(c.pc);  // kept as CpuState::main_pc
    field(v, c.sr_high);
    field(v, c.x_flag);
    field(v, c.flags);
    field(v, c.irq_pending);
    field(v, c.other_sp);
    field(v, c.state);
    field(v, c.cycles);
    // These four describe the region the PC lies in. enter_region in main_cpu.cpp sets them
    // together from the address, so saving them would only add host pointers and bounds that can
    // be worked out again.
    v.wiring(c.membase);
    v.wiring(c.code_start);
    v.wiring(c.code_words);
    v.wiring(c.region_words);
    // Host function addresses, put in by main_cpu_attach. machine_state_install does not call it,
    // so the record being installed must already carry the running machine's callbacks, which it
    // gets by starting as a capture.
    v.wiring(c.check_pc);
    v.wiring(c.read8);
    v.wiring(c.read16);
    v.wiring(c.read32);
    v.wiring(c.write8);
    v.wiring(c.write16);
    v.wiring(c.write32);
    v.wiring(c.fetch8);
    v.wiring(c.fetch16);
    v.wiring(c.fetch32);
    // main_cpu_run takes the trap word and sets this to 0 after each m68000_run, so a state
    // captured between runs of the CPU holds 0.
    field(v, c.exit_opcode);
    field(v, c.flag_n);
    field(v, c.flag_v);
    field(v, c.flag_c);
    field(v, c.flag_z);
}

template <class V>
constexpr void visit_fields(Z80Pair& p, V& v) {
    // This one field covers the whole record, as the size assertion below confirms.
    field(v, p.w);
}

template <class V>
constexpr void visit_fields(Z80Context& z, V& v) {
    v.wiring(z.pc);  // kept as CpuState::sound_pc
    field(v, z.A);
    field(v, z.F);
    field(v, z.BC);
    field(v, z.DE);
    field(v, z.HL);
    v.wiring(z.sp);  // kept as CpuState::sound_sp
    // Bases that turn Z80 addresses into host pointers. They are not saved: machine_state_install
    // hands the plain sound_pc and sound_sp to z80_set_pc and z80_set_sp instead.
    v.wiring(z.pc_base);
    v.wiring(z.sp_base);
    field(v, z.IX);
    field(v, z.IY);
    field(v, z.I);
    field(v, z.A2);
    field(v, z.F2);
    field(v, z.BC2);
    field(v, z.DE2);
    field(v, z.HL2);
    field(v, z.irq_request);
    field(v, z.int_flags);
    field(v, z.int_mode);
    field(v, z.irq_vector);
    // As with the 68000, the callbacks stay those of the running machine, and an install does not
    // attach them again.
    v.wiring(z.irq_ack);
    v.wiring(z.write8);
    v.wiring(z.write16);
    v.wiring(z.port_in);
    v.wiring(z.port_out);
    v.wiring(z.read8);
    v.wiring(z.read16);
    v.wiring(z.rebase_sp);
    v.wiring(z.rebase_pc);
    field(v, z.R);
    field(v, z.WZ);
    field(v, z.Q);
    field(v, z.left);
}

template <class V>
constexpr void visit_fields(CpuState& s, V& v) {
    field(v, s.main);
    // machine_state_capture fills these three in its copy and not in machine.state, so the live
    // values must not be read as the CPUs' current positions.
    field(v, s.main_pc);
    field(v, s.sound);
    field(v, s.sound_pc);
    field(v, s.sound_sp);
}

template <class V>
constexpr void visit_fields(FmOperator& o, V& v) {
    field(v, o.phase);
    field(v, o.phase_step);
    field(v, o.multiple);
    field(v, o.total_level);
    field(v, o.attenuation);
    field(v, o.sustain_level);
    field(v, o.env_output);
    field(v, o.attack_rate);
    field(v, o.decay_rate);
    field(v, o.sustain_rate);
    field(v, o.release_rate);
    field(v, o.key);
    field(v, o.am_mask);
    field(v, o.detune_row);
    field(v, o.ks_shift);
    field(v, o.ks_value);
    field(v, o.state);
    // The shift and select values are saved beside the rates, because machine_state_install has no
    // step that would work them out again.
    field(v, o.attack_shift);
    field(v, o.attack_select);
    field(v, o.decay_shift);
    field(v, o.decay_select);
    field(v, o.sustain_shift);
    field(v, o.sustain_select);
    field(v, o.release_shift);
    field(v, o.release_select);
    field(v, o.ssg_shape);
    field(v, o.ssg_invert);
}

template <class V>
constexpr void visit_fields(FmChannel& c, V& v) {
    field(v, c.operators);
    field(v, c.history);
    field(v, c.delay_value);
    field(v, c.pm_depth);
    field(v, c.base_step);
    field(v, c.block_fnum);
    // Saved as data, so the targets must be values that mean the same in a later run, such as an
    // index, and never host pointers.
    field(v, c.targets);
    field(v, c.delay_target);
    field(v, c.algorithm);
    field(v, c.feedback_shift);
    field(v, c.am_shift);
    field(v, c.key_code);
}

template <class V>
constexpr void visit_fields(SsgUnit& s, V& v) {
    v.wiring(s.step);  // built from the clock and rate
    field(v, s.period);
    field(v, s.noise_period);
    field(v, s.env_period);
    field(v, s.count);
    field(v, s.noise_count);
    field(v, s.env_count);
    field(v, s.volume);
    field(v, s.env_volume);
    field(v, s.env_mode);
    field(v, s.output);
    field(v, s.noise_output);
    field(v, s.noise_mask);
    field(v, s.env_position);
    field(v, s.hold);
    field(v, s.alternate);
    field(v, s.attack);
    field(v, s.holding);
    field(v, s.noise_shift);
    v.wiring(s.volume_table);  // built from the clock and rate
}

template <class V>
constexpr void visit_fields(AdpcmAChannel& a, V& v) {
    field(v, a.nibble_address);
    field(v, a.step_acc);
    field(v, a.step);
    field(v, a.start);
    field(v, a.end);
    field(v, a.accumulator);
    field(v, a.step_index);
    field(v, a.output);
    field(v, a.playing);
    field(v, a.end_mask);
    field(v, a.current_byte);
    field(v, a.instrument_level);
    field(v, a.volume_multiplier);
    field(v, a.volume_shift);
    field(v, a.destination);
}

template <class V>
constexpr void visit_fields(Ym2610& y, V& v) {
    field(v, y.register_file);
    // Clock, rate and everything built from them are this program's setting.
    v.wiring(y.clock);
    v.wiring(y.rate);
    v.wiring(y.freqbase);
    v.wiring(y.timer_step);
    field(v, y.address_latch);
    field(v, y.port_b_selected);
    field(v, y.status);
    field(v, y.irq_line);
    field(v, y.irq_mask);
    field(v, y.mode);
    field(v, y.timer_a_value);
    field(v, y.timer_b_value);
    field(v, y.timer_a_count);
    field(v, y.timer_b_count);
    field(v, y.fnum_high_latch);
    field(v, y.three_slot_latch);
    field(v, y.three_slot_key_code);
    field(v, y.three_slot_base_step);
    field(v, y.pan_masks);
    field(v, y.env_counter);
    field(v, y.env_timer);
    // The running count env_timer is saved, but its step and period belong to this program's rate
    // and stay as they are.
    v.wiring(y.env_timer_step);
    v.wiring(y.env_timer_period);
    v.wiring(y.detune_steps);
    v.wiring(y.freq_table);
    field(v, y.lfo_counter);
    field(v, y.lfo_increment);
    v.wiring(y.lfo_steps);
    field(v, y.channels);
    field(v, y.ssg);
    field(v, y.adpcm);
    v.wiring(y.adpcm_step);
    field(v, y.adpcm_total_level);
    field(v, y.adpcm_end_flags);
    // The sample memory is reached through a host pointer, so a load keeps the running machine's
    // pointer and size.
    v.wiring(y.pcm);
    v.wiring(y.pcm_size);
    v.wiring(y.dc_step);  // built from the rate
    field(v, y.dc_level);
    // Host function addresses again; machine_power_on passes the irq one to ym2610_setup.
    v.wiring(y.irq);
    v.wiring(y.timer_handler);
}

template <class V>
constexpr void visit_fields(TimerScheduler& t, V& v) {
    field(v, t.timer_clock);
    v.wiring(t.ticks_per_line);
    field(v, t.timer_expiry);
}

template <class V>
constexpr void visit_fields(CddaState& c, V& v) {
    // No open file or stream is listed. After an install, cdda_state_set reopens the track from
    // these values, using a copy taken before the live record was overwritten.
    field(v, c.state);
    field(v, c.track);
    field(v, c.loop);
    field(v, c.position);
}

template <class V>
constexpr void visit_fields(SoundTime& t, V& v) {
    field(v, t.frames_ended);
    field(v, t.rendered);
}

template <class V>
constexpr void visit_fields(SoundState& s, V& v) {
    field(v, s.chip);
    field(v, s.timers);
    field(v, s.cdda);
    field(v, s.time);
}

// The top of the tree, from which a visitor reaches every record above. A save follows this order,
// so moving or inserting an entry shifts all that comes after it. The memories are not listed and
// have to be carried separately.
template <class V>
constexpr void visit_fields(MachineRecords& s, V& v) {
    field(v, s.cpu);
    field(v, s.video);
    field(v, s.cd);
    field(v, s.latches);
    field(v, s.frame);
    field(v, s.sound);
}

// A field added to one of these records and not to its list fails here.
static_assert(listed_size<CdControllerState>() == sizeof(CdControllerState));
static_assert(listed_size<InputState>() == sizeof(InputState));
static_assert(listed_size<SoundLatchState>() == sizeof(SoundLatchState));
static_assert(listed_size<LatchState>() == sizeof(LatchState));
static_assert(listed_size<LspcState>() == sizeof(LspcState));
static_assert(listed_size<VideoState>() == sizeof(VideoState));
static_assert(listed_size<FrameState>() == sizeof(FrameState));
// Wiring counts towards the listed size as well, so a new pointer or callback must be named with
// v.wiring even though it is not saved. The sizes cannot tell whether a field was put under the
// right one of the two.
static_assert(listed_size<M68kContext>() == sizeof(M68kContext));
static_assert(listed_size<Z80Pair>() == sizeof(Z80Pair));
static_assert(listed_size<Z80Context>() == sizeof(Z80Context));
static_assert(listed_size<CpuState>() == sizeof(CpuState));
static_assert(listed_size<FmOperator>() == sizeof(FmOperator));
static_assert(listed_size<FmChannel>() == sizeof(FmChannel));
static_assert(listed_size<SsgUnit>() == sizeof(SsgUnit));
static_assert(listed_size<AdpcmAChannel>() == sizeof(AdpcmAChannel));
static_assert(listed_size<Ym2610>() == sizeof(Ym2610));
static_assert(listed_size<TimerScheduler>() == sizeof(TimerScheduler));
static_assert(listed_size<CddaState>() == sizeof(CddaState));
static_assert(listed_size<SoundTime>() == sizeof(SoundTime));
static_assert(listed_size<SoundState>() == sizeof(SoundState));
static_assert(listed_size<MachineRecords>() == sizeof(MachineRecords));

// The running machine's state into s, and s back into the running machine
// (its wiring rebuilt from it: CPU bases, host palette, the transfer area,
// the CD audio track, and the tile flags when the memories were replaced
// before). The wiring fields of s must be the running machine's (s starts as
// a capture).
void machine_state_capture(MachineRecords& s);
// Load the memories before this call, since the tile flags are read from mem.spr_ram and
// mem.fix_ram. Pass false only when those two are unchanged: the flags are then left as they are,
// and would be stale for new tiles.
void machine_state_install(const MachineRecords& s, bool memories_replaced = true);
