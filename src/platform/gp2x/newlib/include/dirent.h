// Reading folders on the handheld: the C library has none of its own; these
// read the kernel's 64-bit directory records (system_calls.cpp).
#pragma once
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { DT_UNKNOWN = 0, DT_DIR = 4, DT_REG = 8 };

struct dirent {
    unsigned long d_ino;
    unsigned char d_type;
    char d_name[256];
};

typedef struct kelvo_dir DIR;

DIR* opendir(const char* path);
struct dirent* readdir(DIR* dir);
int closedir(DIR* dir);

#ifdef __cplusplus
}
#endif
