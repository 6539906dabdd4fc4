// Error lines that a running program can provoke over and over (a jump to a
// place where no code can run, on every instruction) go through a limiter,
// so that they cannot flood the output: a line equal to the one printed just
// before is only counted, and the count follows when another line comes, once
// a second, or at flush; and no more than LIMITED_LINES_PER_SECOND different
// lines are printed in one second, the others only counted.
#pragma once
#include <array>
#include <cstdint>

constexpr uint32_t LIMITED_LINES_PER_SECOND = 20;

struct LimitedLines {
    std::array<char, 128> last{};  // the last line printed, with its "\n"
    uint32_t repeats = 0;          // copies of last not printed since
    uint32_t repeats_since = 0;    // when the first of them came (microseconds)
    uint32_t window_start = 0;     // start of the current second
    uint32_t printed = 0;          // different lines printed in it
    uint32_t dropped = 0;          // different lines not printed in it
    bool started = false;
};

// Prints line (one whole line ending in "\n") to standard output unless the
// limits above hold it back; now_us is a microsecond clock.
void limited_print(LimitedLines& lines, const char* line, uint32_t now_us);
// Prints what is still counted and starts afresh.
void limited_flush(LimitedLines& lines);
