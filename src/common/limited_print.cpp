/*
 * Sends a line down one of three paths: a copy of the last printed line is counted in repeats, a
 * different line over the quota is counted in dropped, and the rest are printed and remembered in
 * last. Counts wait in the caller's LimitedLines until a later call or limited_flush shows them.
 */
#include "common/limited_print.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t SECOND_US = 1000000;

void report_counts(LimitedLines& l) {
    if (l.repeats) std::printf("last message repeated %u times\n", l.repeats);
    if (l.dropped) std::printf("%u more error lines not shown\n", l.dropped);
    l.repeats = 0;
    l.dropped = 0;
}

}  // namespace

void limited_print(LimitedLines& l, const char* line, uint32_t now_us) {
    if (!l.started) {
        l.started = true;
        l.window_start = now_us;
    }
    if (std::strncmp(line, l.last.data(), l.last.size()) == 0) {
        if (l.repeats++ == 0) l.repeats_since = now_us;
        // A line repeated without end is still reported once a second.
        if (now_us - l.repeats_since >= SECOND_US) {
            std::printf("last message repeated %u times\n", l.repeats);
            l.repeats = 0;
        }
        return;
    }
    // Unsigned subtraction holds across the clock's wrap: from 0xFFFFFFF0 to 0x10 it gives 32
    // microseconds.
    if (now_us - l.window_start >= SECOND_US) {
        report_counts(l);
        l.window_start = now_us;
        l.printed = 0;
    }
    if (l.printed >= LIMITED_LINES_PER_SECOND) {
        ++l.dropped;
        return;
    }
    // Printed first, so that the count comes before the new line.
    if (l.repeats) {
        std::printf("last message repeated %u times\n", l.repeats);
        l.repeats = 0;
    }
    ++l.printed;
    std::snprintf(l.last.data(), l.last.size(), "%s", line);
    std::fputs(line, stdout);
}

void limited_flush(LimitedLines& l) {
    report_counts(l);
    l = LimitedLines{};
}
