// The YM2610's status register, its interrupt line and timers A and B, and the
// scheduler that runs the timers in emulated time, one scan line at a time.
//
// Timer A overflows every 144 x (1024 - NA) master clocks and timer B every
// 2304 x (256 - NB). The scheduler counts in units small enough that both a
// scan line and a master clock are whole numbers of them, and each reload
// starts where the last period ended, so an overflow lands on the scan line
// where the real period puts it, however long the game runs.
#include "sound/ym2610_internal.h"

namespace {

// Set while a timer's overflow is being handled: its reload then counts from
// the overflow's own moment, not from the scan line that noticed it.
int overflow_which = -1;
uint64_t overflow_time = 0;

void start_or_stop(int which, int32_t& count, int32_t new_count, bool run) {
    Ym2610& y = ym2610;
    if (run) {
        if (count != 0) return;  // a running timer is not restarted
        count = new_count;
    } else {
        if (count == 0) return;
        count = 0;
    }
    if (y.timer_handler) y.timer_handler(which, count, y.timer_step);
}

}  // namespace

void status_set(uint8_t flag) {
    Ym2610& y = ym2610;
    y.status |= flag;
    if (!y.irq_line && (y.status & y.irq_mask)) {
        y.irq_line = 1;
        if (y.irq) y.irq(1);
    }
}

void status_clear(uint8_t flag) {
    Ym2610& y = ym2610;
    y.status &= static_cast<uint8_t>(~flag);
    if (y.irq_line && !(y.status & y.irq_mask)) {
        y.irq_line = 0;
        if (y.irq) y.irq(0);
    }
}

void status_reset() {
    Ym2610& y = ym2610;
    y.irq_mask = 3;
    if (y.status & y.irq_mask)
        status_set(0);
    else
        status_clear(0);
    timer_register_write(0x27, 0x30);
    status_clear(0xFF);
    y.mode = 0;
    y.timer_a_value = 0;
    y.timer_a_count = 0;
    y.timer_b_value = 0;
    y.timer_b_count = 0;
}

void timer_register_write(uint8_t address, uint8_t value) {
    Ym2610& y = ym2610;
    switch (address) {
        case 0x24:
            y.timer_a_value = static_cast<uint16_t>((y.timer_a_value & 3) | (value << 2));
            break;
        case 0x25:
            y.timer_a_value = static_cast<uint16_t>((y.timer_a_value & 0x3FC) | (value & 3));
            break;
        case 0x26:
            y.timer_b_value = value;  // a new value takes effect at the next reload
            break;
        case 0x27: {
            const uint8_t old_mode = y.mode;
            y.mode = value;
            if (value & 0x20) status_clear(2);
            if (value & 0x10) status_clear(1);
            start_or_stop(1, y.timer_b_count, (256 - y.timer_b_value) * 16, value & 2);
            start_or_stop(0, y.timer_a_count, 1024 - y.timer_a_value, value & 1);
            fm_mode_changed(old_mode);
            break;
        }
        default:
            break;
    }
}

int ym2610_timer_over(int which) {
    Ym2610& y = ym2610;
    if (which == 0) {
        if (y.mode & 4) status_set(1);
        y.timer_a_count = 1024 - y.timer_a_value;
        if (y.timer_handler) y.timer_handler(0, y.timer_a_count, y.timer_step);
        // CSM: each overflow keys channel 2's four operators.
        if (y.mode & 0x80)
            for (int slot = 0; slot < 4; ++slot) fm_key_on(y.channels[2], slot);
    } else if (which == 1) {
        if (y.mode & 8) status_set(2);
        y.timer_b_count = (256 - y.timer_b_value) * 16;
        if (y.timer_handler) y.timer_handler(1, y.timer_b_count, y.timer_step);
    }
    return y.irq_line;
}

void timer_callback(int which, int32_t count, uint32_t step) {
    if (which < 0 || which > 1) return;
    TimerScheduler& s = timer_scheduler;
    const uint64_t d = count > 0 ? static_cast<uint64_t>(count) * step : 0;
    if (d == 0) {
        s.timer_expiry[which] = 0;
        return;
    }
    if (which != overflow_which) {
        // Started by the sound program during the current line.
        s.timer_expiry[which] = s.timer_clock + d;
        return;
    }
    // A reload. Overflows that fall within the line just ended are lost (a timer
    // fires at most once per line) but the timer keeps its phase.
    uint64_t expiry = overflow_time + d;
    if (expiry <= s.timer_clock) expiry += ((s.timer_clock - expiry) / d + 1) * d;
    s.timer_expiry[which] = expiry;
}

void timer_tick() {
    TimerScheduler& s = timer_scheduler;
    s.timer_clock += s.ticks_per_line;
    for (int which = 0; which < 2; ++which) {
        const uint64_t expiry = s.timer_expiry[which];
        if (expiry == 0 || s.timer_clock < expiry) continue;
        s.timer_expiry[which] = 0;
        overflow_which = which;
        overflow_time = expiry;
        ym2610_timer_over(which);
        overflow_which = -1;
    }
}

void timer_clock_reset() {
    TimerScheduler& s = timer_scheduler;
    s.ticks_per_line = TIMER_UNITS_PER_LINE;
    s.timer_clock = 0;
    s.timer_expiry = {0, 0};
    // The chip's timers stop with the schedule, so that the sound program's next
    // start is not taken for a second start of a running timer.
    ym2610.timer_a_count = 0;
    ym2610.timer_b_count = 0;
}
