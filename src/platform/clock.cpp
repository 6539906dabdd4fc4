// The microsecond clock, the same on every platform; settable for tests.
#include <sys/time.h>
#include <time.h>

#include "platform/platform.h"

namespace {
std::function<uint32_t()> time_source;
std::function<void(uint32_t)> test_sleep;
}  // namespace

uint32_t platform_micros() {
    if (time_source) return time_source();
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return static_cast<uint32_t>(tv.tv_sec * 1000000ull + tv.tv_usec);
}

void platform_set_time_source(std::function<uint32_t()> source) {
    time_source = std::move(source);
}

void platform_sleep(uint32_t micros) {
    if (test_sleep) {
        test_sleep(micros);
        return;
    }
    // A test's clock does not move while the process sleeps.
    if (time_source) return;
    timespec t{static_cast<time_t>(micros / 1000000), static_cast<long>(micros % 1000000) * 1000};
    clock_nanosleep(CLOCK_MONOTONIC, 0, &t, nullptr);
}

void platform_set_sleep(std::function<void(uint32_t)> sleep) {
    test_sleep = std::move(sleep);
}
