// Opening files that come from the user's disc folders.
#pragma once
#include <cstdio>

// Opens path for binary reading only when it is a regular file, without
// ever waiting on a FIFO or a device in its place; nullptr otherwise (errno
// EINVAL for a file that is not regular).
std::FILE* open_regular_file(const char* path);
