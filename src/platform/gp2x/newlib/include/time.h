// The C library's time declarations, and the sleeps the system-call layer
// provides (system_calls.cpp), which the library declares only for targets
// that have them.
#pragma once
#include_next <time.h>

#ifndef CLOCK_MONOTONIC
#define CLOCK_MONOTONIC ((clockid_t)4)
#endif

#ifdef __cplusplus
extern "C" {
#endif
int nanosleep(const struct timespec* want, struct timespec* left);
int clock_nanosleep(clockid_t clock, int flags, const struct timespec* want, struct timespec* left);
#ifdef __cplusplus
}
#endif
