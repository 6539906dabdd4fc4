// The C library's signal declarations, and the kernel's flag for restarting
// interrupted calls, which sigaction (system_calls.cpp) passes on.
#pragma once
#include_next <signal.h>

#ifndef SA_RESTART
#define SA_RESTART 0x10000000
#endif
