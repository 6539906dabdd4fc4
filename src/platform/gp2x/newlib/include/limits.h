// The C library's limits, and the longest path the handheld's kernel takes.
#pragma once
#include_next <limits.h>

#ifndef PATH_MAX
#define PATH_MAX 4096
#endif
