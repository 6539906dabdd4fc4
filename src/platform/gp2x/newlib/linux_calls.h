// System calls of the handheld's Linux 2.4 in its old ARM convention: the call
// number is in the swi instruction itself (0x900000 + NR), arguments in r0..r5,
// the result in r0, -4095..-1 meaning -errno. Only the calls the program
// needs; each number is the one in the kernel's ARM call table.
#pragma once
#include <cstdint>

namespace linux_call {

enum : int {
    NR_exit = 1,
    NR_read = 3,
    NR_write = 4,
    NR_open = 5,
    NR_close = 6,
    NR_unlink = 10,
    NR_execve = 11,
    NR_chdir = 12,
    NR_lseek = 19,
    NR_getpid = 20,
    NR_getuid = 24,  // 16-bit ids: the handheld's user is root
    NR_access = 33,
    NR_kill = 37,
    NR_rename = 38,
    NR_mkdir = 39,
    NR_brk = 45,
    NR_getgid = 47,
    NR_ioctl = 54,
    NR_fcntl = 55,
    NR_gettimeofday = 78,
    NR_readlink = 85,
    NR_munmap = 91,
    NR_fchmod = 94,
    NR_fchown = 95,
    NR_fsync = 118,
    NR_nanosleep = 162,
    NR_rt_sigaction = 174,
    NR_chown = 182,
    NR_getcwd = 183,
    NR_mmap2 = 192,
    NR_stat64 = 195,
    NR_lstat64 = 196,
    NR_fstat64 = 197,
    NR_getdents64 = 217,
};

template <int NR>
inline long call(long a = 0, long b = 0, long c = 0, long d = 0, long e = 0, long f = 0) {
    register long r0 __asm__("r0") = a;
    register long r1 __asm__("r1") = b;
    register long r2 __asm__("r2") = c;
    register long r3 __asm__("r3") = d;
    register long r4 __asm__("r4") = e;
    register long r5 __asm__("r5") = f;
    __asm__ volatile("swi %[number]"
                     : "+r"(r0)
                     : [number] "i"(0x900000 + NR), "r"(r1), "r"(r2), "r"(r3), "r"(r4), "r"(r5)
                     : "memory");
    return r0;
}

inline bool failed(long result) {
    return static_cast<unsigned long>(result) >= static_cast<unsigned long>(-4095L);
}

// The kernel's layouts (ARM, old ABI: 64-bit members only 4-byte aligned).
struct __attribute__((packed, aligned(4))) Stat64 {
    uint16_t st_dev;
    uint8_t pad0[10];
    uint32_t st_ino32;
    uint32_t st_mode;
    uint32_t st_nlink;
    uint32_t st_uid;
    uint32_t st_gid;
    uint16_t st_rdev;
    uint8_t pad3[10];
    int64_t st_size;
    uint32_t st_blksize;
    uint32_t st_blocks;
    uint32_t pad4;
    uint32_t st_atime_;
    uint32_t st_atime_nsec;
    uint32_t st_mtime_;
    uint32_t st_mtime_nsec;
    uint32_t st_ctime_;
    uint32_t st_ctime_nsec;
    uint64_t st_ino;
};
static_assert(sizeof(Stat64) == 96);
static_assert(__builtin_offsetof(Stat64, st_size) == 44);
static_assert(__builtin_offsetof(Stat64, st_ino) == 88);

struct KernelTimeval {
    int32_t sec;
    int32_t usec;
};
struct KernelTimespec {
    int32_t sec;
    int32_t nsec;
};

}  // namespace linux_call
