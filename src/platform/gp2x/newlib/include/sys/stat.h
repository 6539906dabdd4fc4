// The C library's file status declarations, and lstat, which the system-call
// layer provides (system_calls.cpp).
#pragma once
#include_next <sys/stat.h>

#ifdef __cplusplus
extern "C" {
#endif
int lstat(const char* path, struct stat* st);
#ifdef __cplusplus
}
#endif
