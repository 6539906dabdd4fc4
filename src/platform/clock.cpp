// The microsecond clock, the same on every platform; settable for tests.
#include <sys/time.h>

#include "platform/platform.h"

namespace {
std::function<uint32_t()> time_source;
}

uint32_t platform_micros() {
    if (time_source) return time_source();
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return static_cast<uint32_t>(tv.tv_sec * 1000000ull + tv.tv_usec);
}

void platform_set_time_source(std::function<uint32_t()> source) { time_source = std::move(source); }
