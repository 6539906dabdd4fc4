#include "machine/frame_loop.h"

#include <algorithm>
#include <cstdio>

#include "cdrom/loader.h"
#include "common/machine_values.h"
#include "common/memory.h"
#include "cpu/m68000/m68000.h"
#include "cpu/z80/z80.h"
#include "machine/cdda_commands.h"
#include "machine/game_start.h"
#include "machine/main_cpu.h"
#include "memmap/address_map.h"
#include "memmap/cd_controller.h"
#include "memmap/input.h"
#include "memmap/sound_cpu.h"
#include "platform/platform.h"
#include "sound/cdda.h"
#include "sound/sound.h"
#include "sound/ym2610.h"
#include "video/lspc.h"
#include "video/video.h"

int32_t frame_paused = 0;
int32_t fast_forward = 0;
int32_t sound_ok = 0;

namespace {

constexpr uint32_t FPS_REPORT_MICROS = 8000000;
constexpr int MAX_SKIPPED_FRAMES = 5;

uint32_t frame_deadline = 0;
uint32_t next_fps_report = 0;
uint32_t frames_drawn = 0;
uint32_t frames_emulated = 0;
uint32_t late_frames = 0;
// How late the kernel wakes the loop from a sleep, as last seen: the wait for
// a deadline sleeps until this much before it and spins the rest. It starts
// at 2 ms, grows at once to a later wake-up (a kernel that counts in 10 ms
// ticks) and shrinks slowly back.
constexpr uint32_t SPIN_MICROS_MIN = 2000;
uint32_t wake_margin = SPIN_MICROS_MIN;

// Times are 32-bit microseconds that wrap every 71.6 minutes; comparing
// through the signed difference stays right across the wrap as long as the
// two times lie within 35 minutes of each other.
bool time_before(uint32_t a, uint32_t b) {
    return static_cast<int32_t>(a - b) < 0;
}

void auto_animation_step() {
    if (lspc.irq_control & 0x08) return;  // auto-animation off
    if (lspc.anim_frame_timer > lspc.anim_speed) {
        lspc.anim_counter += 1;
        lspc.anim_frame_timer = 0;
    } else {
        lspc.anim_frame_timer += 1;
    }
}

// Sleeps while the deadline is far, so that on a single processor the sound
// thread runs and the battery lasts, then reads the clock in a busy loop for
// the last stretch, so that the frame still ends on time.
void wait_until_deadline(uint32_t now) {
    const uint32_t left = frame_deadline - now;
    if (left > wake_margin) {
        const uint32_t asked = left - wake_margin;
        platform_sleep(asked);
        const uint32_t woke = platform_micros();
        const uint32_t slept = woke - now;
        const uint32_t late = slept > asked ? slept - asked : 0;
        if (late + 500 > wake_margin)
            wake_margin = std::min<uint32_t>(late + 500, FRAME_MICROS);
        else if (wake_margin > SPIN_MICROS_MIN)
            wake_margin -= (wake_margin - std::max(late + 500, SPIN_MICROS_MIN)) / 16 + 1;
        now = woke;
    } else {
        // No sleep this time: the margin shrinks back slowly, so that one late
        // wake-up does not leave the loop spinning for good.
        wake_margin -= (wake_margin - SPIN_MICROS_MIN) / 64;
    }
    while (time_before(now, frame_deadline)) now = platform_micros();
}

}  // namespace

void pacing_reset() {
    frame_requests.pacing_reset = 0;
    uint32_t now = platform_micros();
    frames_drawn = 0;
    frames_emulated = 0;
    next_fps_report = now + FPS_REPORT_MICROS;
    frame_deadline = now + FRAME_MICROS;
}

void update_interrupts() {
    int level = lspc.vblank_pending ? 2 : 0;
    if (lspc.timer_pending) level = 1;  // the timer wins when both are pending
    m68000_raise_irq(level);
    if (autoack_game) {
        if (level == 2) lspc.vblank_pending = 0;
        if (level == 1) lspc.timer_pending = 0;
    }
}

void per_frame_step() {
    lspc.current_line = 0;
    lspc.line_counter = 0x1F0;
    auto_animation_step();
    lspc.vblank_pending = 1;
    if (autoack_game) {
        uint32_t pc = m68000_get_reg(16);
        if (pc >= 0xBF00 && pc <= 0xBFFF) lspc.vblank_pending = 0;
    }
    update_interrupts();
}

void per_line_step(int line) {
    lspc.current_line = line == LINES_PER_FRAME ? 0 : line;
    lspc.line_counter =
        lspc.current_line <= 15 ? lspc.current_line + 0x1F0 : lspc.current_line + 0xE8;
    bool timer_enabled = lspc.irq_control & 0x10;
    if (line == LINES_PER_FRAME) {
        lspc.line_counter = 0x1F0;
        lspc.timer_target_line =
            timer_enabled ? static_cast<int32_t>((lspc.timer_reload + 3) / LSPC_CLOCKS_PER_LINE)
                          : 1000;
        auto_animation_step();
        if (!timer_enabled) {
            line_countdown_active = 0;
        } else if (!line_countdown_active) {
            line_countdown_active = 1;
            line_countdown = static_cast<uint32_t>(lspc.timer_target_line);
        }
        lspc.vblank_pending = 1;
    } else if (line_countdown_active && timer_enabled) {
        line_countdown -= 1;
        if (line_countdown == 0) {
            lspc.timer_pending = 1;
            line_countdown = static_cast<uint32_t>(lspc.timer_target_line);
        }
    }
    update_interrupts();
}

void machine_reset() {
    timer_clock_reset();
    input_reset();
    cdda_stop();
    pacing_reset();

    cd_controller_reset();
    std::copy(mem.prg_ram, mem.prg_ram + game_vector_copy.size(), game_vector_copy.begin());
    watchdog_counter = WATCHDOG_FRAMES;
    frame_requests.watchdog_kick = 0;
    lspc.timer_target_line = 1000;
    lspc.line_counter = 0x1F0;
    lspc.irq_control = 0;
    lspc.timer_reload = 0;
    lspc.timer_pending = 0;
    lspc.anim_counter = 0;
    lspc.anim_speed = 4;
    lspc.counter_read = 0;
    lspc.current_line = 0;
    lspc.vblank_pending = 0;
    lspc.anim_frame_timer = 0;
    sound_latches.command = 0;
    sound_latches.reply = 0;
    sound_latches.command_pending = 0;
    game_fix_select();
    autoack_game = game_fix.auto_acknowledge ? 1 : 0;
    render_mode = game_fix.line_interrupts ? 0 : 2;
    m68000_reset();
    z80_reset();

    video_reset();

    if (game_index != GAME_INDEX_UNLISTED) {
        // Start the game the way the BIOS would.
        if (!first_boot_done) {
            m68000_set_reg(16, 0xC0A822);
            m68k_write32(0x10F6EE, m68k_read32(0x000068));
            m68k_write8(0x10F6D9, 1);
            m68k_write8(0x10F6C3, 1);
            m68k_write8(0x10F64B, 0xFF);
            m68k_write8(0x10F6F6, 0xFF);
            m68k_write8(0x10FE85, 1);
        } else {
            m68000_set_reg(16, 0x000122);
            m68k_write8(0x10FD80, 0x82);
            m68k_write8(0x10FDAF, 1);
            m68k_write8(0x10FEE1, 0x0A);
            m68k_write8(0x10F675, 1);
            m68k_write8(0x10FEBF, 0);
            m68k_write32(0x10FDB6, 0);
            m68k_write32(0x10FDBA, 0);
        }
        first_boot_done = 1;
    }

    // The console region is always Japan (0).
    constexpr uint32_t region = 0;
    m68k_write16(0xFF011C, static_cast<uint16_t>(~(region << 8)));
    m68k_write8(0x10FD83, region);
}

int frame_loop_begin() {
    frame_requests.stop = 0;
    machine_reset();
    sound_mute(0);
    skip_frame = 0;
    frames_emulated = 0;
    late_frames = 0;
    frame_paused = 0;
    user_commands = 0;
    return machine_running ? 1 : 0;
}

void frame_step() {
    // The buttons are read as the frame starts, after the wait for it: a
    // press reaches the game a wait earlier than when read after the last frame.
    poll_controllers();
    for (int line = 1; line <= LINES_PER_FRAME; ++line) {
        frame_loop_line = line;
        main_cpu_run(M68K_CYCLES_PER_LINE);
        z80_run(Z80_CYCLES_PER_LINE);
        timer_tick();
        if (render_mode != 2) per_line_step(line);
    }
    if (render_mode == 2) per_frame_step();
    sound_frame_end();

    cdda_poll();

    if (frame_requests.watchdog_kick) {
        frame_requests.watchdog_kick = 0;
        watchdog_counter = WATCHDOG_FRAMES;
    }
    if (watchdog_counter > 0) {
        watchdog_counter -= 1;
        if (watchdog_counter == 0) {
            std::printf("reset caused by the watchdog\n");
            machine_reset();
        }
    }

    render_frame(LINES_PER_FRAME);

    if (load_finished) {
        // A finished load switches the display layers back on.
        load_finished = 0;
        m68k_write8(0xFF0119, 1);
        m68k_write8(0xFF0115, 0);
        m68k_write8(0xFF0111, 0);
    }

    if (!skip_frame) frames_drawn += 1;
    frames_emulated += 1;
    if (frame_requests.stop) machine_running = 0;
}

void frame_pacing() {
    if (frame_requests.pacing_reset) pacing_reset();
    uint32_t now = platform_micros();
    if (time_before(next_fps_report, now)) {
        std::printf("FPS: %.3f/%.3f\n", frames_drawn * 0.125, frames_emulated * 0.125);
        next_fps_report += FPS_REPORT_MICROS;
        frames_drawn = 0;
        frames_emulated = 0;
    }

    if (fast_forward) {
        // As fast as the machine goes, one frame in four drawn; the pacing
        // starts again from now when the key is let go.
        skip_frame = (frames_emulated & 3) != 0;
        frame_deadline = now + FRAME_MICROS;
        return;
    }
    if (time_before(now, frame_deadline) && run_mode >= 1 && run_mode <= 3) {
        skip_frame = 0;
        wait_until_deadline(now);
    } else if (run_mode == 1 || run_mode == 2) {
        late_frames += 1;
        skip_frame = 1;
        if (late_frames > MAX_SKIPPED_FRAMES) {
            late_frames = 0;
            skip_frame = 0;
        }
    }
    frame_deadline += FRAME_MICROS;
}

void frame_loop_power_on() {
    frame_loop_line = 1;
    skip_frame = 0;
    watchdog_counter = WATCHDOG_FRAMES;
    first_boot_done = 0;
    autoack_game = 0;
    frame_deadline = next_fps_report = 0;
    frames_drawn = frames_emulated = late_frames = 0;
    line_countdown = line_countdown_active = 0;
    wake_margin = SPIN_MICROS_MIN;
    frame_requests = {};
    frame_paused = 0;
    fast_forward = 0;
    interrupt_update = update_interrupts;
}

void frame_loop(void (*after_frame)()) {
    if (!frame_loop_begin()) return;
    do {
        if (frame_paused) {
            poll_controllers();
            if (frame_requests.stop) machine_running = 0;
        } else {
            frame_step();
        }
        if (after_frame) after_frame();
        frame_pacing();
    } while (machine_running);
}
