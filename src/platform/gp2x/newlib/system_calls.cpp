// The C library's hooks on the handheld's Linux 2.4, in its old call
// convention (linux_calls.h). newlib's own values differ from the kernel's in
// places (open flags, errno above 34, 64-bit time_t, struct stat): each hook
// converts. The program has one thread, so the atomic helpers the compiler
// calls on ARMv4T need no lock.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/times.h>
#include <time.h>
#include <unistd.h>

#include "platform/gp2x/newlib/linux_calls.h"

using namespace linux_call;

namespace {

// Kernel errno values above 34 in newlib's numbering; the rest agree.
int newlib_errno(long kernel) {
    // Takes the positive number, so callers negate the kernel's result first. Numbers up to 34
    // pass through. A higher one not listed becomes EIO, because passing it on could name a
    // different error in newlib.
    switch (kernel) {
        case 35:
            return EDEADLK;
        case 36:
            return ENAMETOOLONG;
        case 37:
            return ENOLCK;
        case 38:
            return ENOSYS;
        case 39:
            return ENOTEMPTY;
        case 40:
            return ELOOP;
        case 75:
            return EOVERFLOW;
        case 95:
            return EOPNOTSUPP;
        case 110:
            return ETIMEDOUT;
        default:
            return kernel <= 34 ? static_cast<int>(kernel) : EIO;
    }
}

// The result as the C library reports it: -1 with errno set on failure.
long checked(long result) {
    // Only results from -4095 to -1 count as errors, and errno is left alone on success. For
    // example, -2 sets errno to 2 (ENOENT) and returns -1, while -39 goes through newlib_errno and
    // sets ENOTEMPTY.
    if (!failed(result)) return result;
    errno = newlib_errno(-result);
    return -1;
}

// Kernel (Linux ARM) open flags from newlib's.
long kernel_open_flags(int flags) {
    // The access mode has the same values on both sides; the other bits are moved one by one to
    // the kernel's octal values. O_WRONLY | O_CREAT | O_TRUNC gives 01 | 0100 | 01000 = 01101. A
    // flag not tested here is dropped.
    long k = flags & O_ACCMODE;
    if (flags & O_CREAT) k |= 0100;
    if (flags & O_EXCL) k |= 0200;
    if (flags & O_NOCTTY) k |= 0400;
    if (flags & O_TRUNC) k |= 01000;
    if (flags & O_APPEND) k |= 02000;
    if (flags & O_NONBLOCK) k |= 04000;
    if (flags & O_SYNC) k |= 010000;
    if (flags & _FASYNC) k |= 020000;
    return k;
}

// The way back, for fcntl's F_GETFL. Only the access mode and the status flags are translated; the
// flags that matter just while opening, such as O_CREAT, are not looked for. 02001 becomes
// O_WRONLY | O_APPEND.
int newlib_open_flags(long k) {
    int flags = static_cast<int>(k & 3);
    if (k & 02000) flags |= O_APPEND;
    if (k & 04000) flags |= O_NONBLOCK;
    if (k & 010000) flags |= O_SYNC;
    if (k & 020000) flags |= _FASYNC;
    return flags;
}

void to_newlib_stat(const Stat64& k, struct stat* st) {
    // Members the kernel's record does not fill, the nanosecond parts of the times among them,
    // read as zero.
    memset(st, 0, sizeof *st);
    st->st_dev = static_cast<dev_t>(k.st_dev);
    st->st_ino = static_cast<ino_t>(k.st_ino);
    st->st_mode = k.st_mode;
    st->st_nlink = static_cast<nlink_t>(k.st_nlink);
    st->st_uid = static_cast<uid_t>(k.st_uid);
    st->st_gid = static_cast<gid_t>(k.st_gid);
    st->st_rdev = static_cast<dev_t>(k.st_rdev);
    // off_t has 32 bits here: a larger file shows as the largest size.
    st->st_size = k.st_size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<off_t>(k.st_size);
    // Whole seconds only, widened from the kernel's 32 bits.
    st->st_atim.tv_sec = k.st_atime_;
    st->st_mtim.tv_sec = k.st_mtime_;
    st->st_ctim.tv_sec = k.st_ctime_;
    st->st_blksize = static_cast<blksize_t>(k.st_blksize);
    st->st_blocks = static_cast<blkcnt_t>(k.st_blocks);
}

// The end of the heap as the kernel last accepted it; null until the first _sbrk asks for it.
char* current_break = nullptr;

}  // namespace

extern "C" {

extern char** environ;
int main(int argc, char** argv, char** envp);
void __libc_init_array();

// From start.S: the kernel's argc, argv and environment.
[[noreturn]] void kelvo_start(int argc, char** argv, char** envp) {
    // The order matters: the environment is set before the static constructors run, so they can
    // already use getenv, and the constructors finish before main starts. Passing main's result to
    // exit runs the exit handlers, and control does not come back here.
    environ = envp;
    __libc_init_array();
    exit(main(argc, argv, envp));
}

int _open(const char* path, int flags, int mode) {
    return static_cast<int>(
        checked(call<NR_open>(reinterpret_cast<long>(path), kernel_open_flags(flags), mode)));
}

int _read(int fd, void* buf, size_t n) {
    // The count can be smaller than asked for, and 0 means end of file. An interrupted call is not
    // repeated here: the caller sees -1 with EINTR.
    return static_cast<int>(
        checked(call<NR_read>(fd, reinterpret_cast<long>(buf), static_cast<long>(n))));
}

int _write(int fd, const void* buf, size_t n) {
    // A short count is passed on as it is, so a caller that needs everything written must loop.
    return static_cast<int>(
        checked(call<NR_write>(fd, reinterpret_cast<long>(buf), static_cast<long>(n))));
}

int _close(int fd) {
    return static_cast<int>(checked(call<NR_close>(fd)));
}

off_t _lseek(int fd, off_t offset, int whence) {
    return static_cast<off_t>(checked(call<NR_lseek>(fd, offset, whence)));
}

int _fstat(int fd, struct stat* st) {
    // The kernel fills a local record in its own layout, so the caller's struct is untouched when
    // the call fails. _stat and lstat work the same way.
    Stat64 k{};
    if (checked(call<NR_fstat64>(fd, reinterpret_cast<long>(&k))) < 0) return -1;
    to_newlib_stat(k, st);
    return 0;
}

int _stat(const char* path, struct stat* st) {
    Stat64 k{};
    if (checked(call<NR_stat64>(reinterpret_cast<long>(path), reinterpret_cast<long>(&k))) < 0)
        return -1;
    to_newlib_stat(k, st);
    return 0;
}

int stat(const char* path, struct stat* st) {
    return _stat(path, st);
}

int lstat(const char* path, struct stat* st) {
    Stat64 k{};
    // Unlike _stat, this describes a symbolic link itself, not what it points to.
    if (checked(call<NR_lstat64>(reinterpret_cast<long>(path), reinterpret_cast<long>(&k))) < 0)
        return -1;
    to_newlib_stat(k, st);
    return 0;
}

int _isatty(int fd) {
    char termios[64];  // TCGETS fills a struct termios (36 bytes)
    // The request succeeds only on a terminal. checked() does not fit here, as isatty reports
    // failure with 0 and not -1.
    const long r = call<NR_ioctl>(fd, 0x5401, reinterpret_cast<long>(termios));
    if (failed(r)) {
        errno = newlib_errno(-r);
        return 0;
    }
    return 1;
}

void* _sbrk(ptrdiff_t increment) {
    // The kernel's brk returns the resulting break, not 0 or an error number, so neither checked()
    // nor failed() is applied to it. Asking for address 0 changes nothing and reveals where the
    // heap starts.
    if (!current_break) current_break = reinterpret_cast<char*>(call<NR_brk>(0));
    char* const old = current_break;
    if (increment == 0) return old;
    char* const wanted = old + increment;
    // A refused request leaves the break where it was.
    char* const got = reinterpret_cast<char*>(call<NR_brk>(reinterpret_cast<long>(wanted)));
    // Success shows only as the exact address asked for. With the break at 0x20000 and an
    // increment of 0x1000, 0x21000 must come back; the caller then gets 0x20000, the start of the
    // new room. On refusal current_break keeps its value, so a later smaller request can still
    // succeed.
    if (got != wanted) {
        errno = ENOMEM;
        return reinterpret_cast<void*>(-1);
    }
    current_break = got;
    return old;
}

[[noreturn]] void _exit(int code) {
    for (;;) call<NR_exit>(code);  // 2.4 has no exit_group; one thread anyway
}

int _kill(int pid, int sig) {
    return static_cast<int>(checked(call<NR_kill>(pid, sig)));
}

int _getpid() {
    // This call cannot fail, so its result needs no check; the same holds for getuid and getgid.
    return static_cast<int>(call<NR_getpid>());
}

int _gettimeofday(struct timeval* tv, void*) {
    // The kernel writes two 32-bit members, while newlib's time_t has 64 bits, so the values go
    // through a local record. The time zone argument is ignored.
    KernelTimeval k{};
    if (checked(call<NR_gettimeofday>(reinterpret_cast<long>(&k), 0)) < 0) return -1;
    if (tv) {
        tv->tv_sec = k.sec;
        tv->tv_usec = k.usec;
    }
    return 0;
}

clock_t _times(struct tms* t) {
    KernelTimeval k{};
    call<NR_gettimeofday>(reinterpret_cast<long>(&k), 0);
    // Wall-clock time in hundredths of a second: 12 s and 345678 us give 1200 + 34 = 1234. The
    // product is formed in 64 bits because seconds since 1970 times 100 do not fit in 32. All of
    // it is reported as user time, so differences between two calls measure elapsed time, not
    // processor time.
    const clock_t ticks = static_cast<clock_t>(static_cast<int64_t>(k.sec) * 100 + k.usec / 10000);
    if (t) {
        t->tms_utime = ticks;
        t->tms_stime = 0;
        t->tms_cutime = 0;
        t->tms_cstime = 0;
    }
    return ticks;
}

int _unlink(const char* path) {
    return static_cast<int>(checked(call<NR_unlink>(reinterpret_cast<long>(path))));
}

// The card's FAT has no hard links.
int _link(const char*, const char*) {
    errno = EMLINK;
    return -1;
}

// The kernel's rename replaces an existing target in one step (the C
// library's own links and unlinks, which FAT cannot do).
int rename(const char* from, const char* to) {
    return static_cast<int>(
        checked(call<NR_rename>(reinterpret_cast<long>(from), reinterpret_cast<long>(to))));
}

int mkdir(const char* path, mode_t mode) {
    return static_cast<int>(checked(call<NR_mkdir>(reinterpret_cast<long>(path), mode)));
}

int chdir(const char* path) {
    return static_cast<int>(checked(call<NR_chdir>(reinterpret_cast<long>(path))));
}

int access(const char* path, int mode) {
    return static_cast<int>(checked(call<NR_access>(reinterpret_cast<long>(path), mode)));
}

char* getcwd(char* buf, size_t size) {
    // The kernel returns a length, the C library the buffer. The caller must supply the buffer;
    // none is allocated for a null one.
    if (checked(call<NR_getcwd>(reinterpret_cast<long>(buf), static_cast<long>(size))) < 0)
        return nullptr;
    return buf;
}

int fchmod(int fd, mode_t mode) {
    return static_cast<int>(checked(call<NR_fchmod>(fd, mode)));
}

int fchown(int fd, uid_t uid, gid_t gid) {
    return static_cast<int>(checked(call<NR_fchown>(fd, uid, gid)));
}

int chown(const char* path, uid_t uid, gid_t gid) {
    return static_cast<int>(checked(call<NR_chown>(reinterpret_cast<long>(path), uid, gid)));
}

uid_t getuid() {
    return static_cast<uid_t>(call<NR_getuid>());
}

gid_t getgid() {
    return static_cast<gid_t>(call<NR_getgid>());
}

ssize_t readlink(const char* path, char* buf, size_t size) {
    // The result is the number of bytes placed in buf, with no terminating zero added.
    return checked(call<NR_readlink>(reinterpret_cast<long>(path), reinterpret_cast<long>(buf),
                                     static_cast<long>(size)));
}

// Read at an offset without the kernel's pread, whose 64-bit offset would
// need the old convention's register pairing: one thread, so a seek there
// and back serves.
ssize_t pread(int fd, void* buf, size_t n, off_t offset) {
    // Moving by 0 from the current place just reads the position. On a pipe this fails, and the
    // function returns before anything is read.
    const off_t was = _lseek(fd, 0, SEEK_CUR);
    if (was < 0 || _lseek(fd, offset, SEEK_SET) < 0) return -1;
    const ssize_t got = _read(fd, buf, n);
    // The seek back may set errno itself, so the read's error is kept across it. The position is
    // restored even when the read failed.
    const int error = errno;
    _lseek(fd, was, SEEK_SET);
    errno = error;
    return got;
}

int fsync(int fd) {
    return static_cast<int>(checked(call<NR_fsync>(fd)));
}

int fcntl(int fd, int cmd, ...) {
    va_list args;
    va_start(args, cmd);
    long arg = va_arg(args, long);
    va_end(args);
    // Only F_SETFL and F_GETFL carry open flags, so only they are translated: on the way in here,
    // on the way out below. Other commands and their arguments pass unchanged. A kernel answer of
    // 04002 to F_GETFL becomes O_RDWR | O_NONBLOCK.
    if (cmd == F_SETFL) arg = kernel_open_flags(static_cast<int>(arg));
    const long r = checked(call<NR_fcntl>(fd, cmd, arg));
    if (cmd == F_GETFL && r >= 0) return newlib_open_flags(r);
    return static_cast<int>(r);
}

int ioctl(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    return static_cast<int>(
        checked(call<NR_ioctl>(fd, static_cast<long>(request), reinterpret_cast<long>(arg))));
}

int execve(const char* path, char* const argv[], char* const envp[]) {
    // Returns only on failure, as success replaces the running program.
    return static_cast<int>(checked(call<NR_execve>(
        reinterpret_cast<long>(path), reinterpret_cast<long>(argv), reinterpret_cast<long>(envp))));
}

void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
    // The offset goes in 4096-byte pages; device windows lie above 2 GB, so
    // it is taken as unsigned.
    const uint32_t byte_offset = static_cast<uint32_t>(offset);
    // The shift below would silently drop these low bits and map a different place than asked for.
    if (byte_offset & 4095) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    // For example, byte offset 0xC0001000 is passed as page 0xC0001.
    const long r = call<NR_mmap2>(reinterpret_cast<long>(addr), static_cast<long>(length), prot,
                                  flags, fd, static_cast<long>(byte_offset >> 12));
    // A plain test for a negative value would reject mappings above 2 GB; only the last 4095
    // values are errors.
    if (failed(r)) {
        errno = newlib_errno(-r);
        return MAP_FAILED;
    }
    return reinterpret_cast<void*>(r);
}

int munmap(void* addr, size_t length) {
    return static_cast<int>(
        checked(call<NR_munmap>(reinterpret_cast<long>(addr), static_cast<long>(length))));
}

int nanosleep(const struct timespec* want, struct timespec* left) {
    // The wanted time is copied and narrowed to the kernel's 32-bit members before left is
    // written, so want and left may be the same object, as in a loop that resumes an interrupted
    // sleep.
    KernelTimespec k{static_cast<int32_t>(want->tv_sec), static_cast<int32_t>(want->tv_nsec)};
    KernelTimespec rest{};
    const long r =
        checked(call<NR_nanosleep>(reinterpret_cast<long>(&k), reinterpret_cast<long>(&rest)));
    // The kernel fills the rest only when a signal cuts the sleep short; otherwise left becomes
    // zero.
    if (left) {
        left->tv_sec = rest.sec;
        left->tv_nsec = rest.nsec;
    }
    return static_cast<int>(r);
}

// 2.4 has no clock_nanosleep: relative sleeps go to nanosleep, whatever the clock.
int clock_nanosleep(clockid_t, int flags, const struct timespec* want, struct timespec* left) {
    // A nonzero flag, such as the one for an absolute wake-up time, is refused. Errors are
    // returned as the number itself, as this function's standard form requires, not as -1.
    if (flags != 0) return EINVAL;
    return nanosleep(want, left) == 0 ? 0 : errno;
}

int usleep(useconds_t micros) {
    // 2500000 us becomes 2 s and 500000000 ns. The nanosecond part stays below one second, as the
    // kernel demands.
    const struct timespec t {
        static_cast<time_t>(micros / 1000000), static_cast<long>(micros % 1000000) * 1000
    };
    return nanosleep(&t, nullptr);
}

// The kernel's rt_sigaction record: handler, flags, restorer, 64-bit mask.
int sigaction(int sig, const struct sigaction* act, struct sigaction* old) {
    struct KernelAction {
        void (*handler)(int);
        uint32_t flags;
        void (*restorer)();
        uint32_t mask[2];
    };
    // Zeroed first, so no restorer is given and the upper half of the mask is empty: newlib's mask
    // fills only the first word.
    KernelAction k{};
    KernelAction k_old{};
    if (act) {
        k.handler = act->sa_handler;
        k.flags = static_cast<uint32_t>(act->sa_flags);
        k.mask[0] = static_cast<uint32_t>(act->sa_mask);
    }
    // A null act asks for the present action without changing it. The final 8 is the size in bytes
    // of the mask in KernelAction; the kernel refuses any other size.
    const long r = checked(call<NR_rt_sigaction>(sig, act ? reinterpret_cast<long>(&k) : 0,
                                                 old ? reinterpret_cast<long>(&k_old) : 0, 8));
    if (r == 0 && old) {
        old->sa_handler = k_old.handler;
        old->sa_flags = static_cast<int>(k_old.flags);
        old->sa_mask = k_old.mask[0];
    }
    return static_cast<int>(r);
}

// A path made absolute and free of "." and ".." parts, naming something that
// is there. The card's FAT has no symbolic links, so none are followed.
char* realpath(const char* path, char* resolved) {
    if (!path || !*path) {
        errno = ENOENT;
        return nullptr;
    }
    char joined[PATH_MAX];
    // The length of the folder put in front of a relative path; it stays 0 for an absolute one.
    size_t n = 0;
    if (path[0] != '/') {
        if (!getcwd(joined, sizeof joined)) return nullptr;
        n = strlen(joined);
    }
    // With no buffer given, the result is allocated and the caller must free it. A caller's own
    // buffer should hold PATH_MAX bytes, and it may be overwritten even when the call fails.
    char* out = resolved ? resolved : static_cast<char*>(malloc(PATH_MAX));
    if (!out) {
        errno = ENOMEM;
        return nullptr;
    }
    const size_t plen = strlen(path);
    // Counts the folder, one slash and the path; >= leaves a byte for the terminating zero.
    // "/mnt/sd" and "a/b" need 7 + 1 + 3 = 11 characters.
    if (n + 1 + plen >= sizeof joined) {
        if (!resolved) free(out);
        errno = ENAMETOOLONG;
        return nullptr;
    }
    // An absolute path gets a second leading slash here, which the loop skips like any run of
    // slashes.
    joined[n] = '/';
    memcpy(joined + n + 1, path, plen + 1);
    size_t o = 0;  // out holds "/a/b" without a trailing slash (empty for "/")
    // Takes one part at a time: "/mnt/sd/../a/./b" builds "/mnt", "/mnt/sd", "/mnt" again,
    // "/mnt/a" and at last "/mnt/a/b". Each part kept is written with one slash it already had in
    // joined, so out never grows longer than joined and needs no bounds check.
    for (const char* p = joined; *p;) {
        while (*p == '/') ++p;
        const char* end = p;
        while (*end && *end != '/') ++end;
        const size_t len = static_cast<size_t>(end - p);
        // An empty part comes from a trailing slash; it and "." add nothing.
        if (len == 0 || (len == 1 && p[0] == '.')) {
        } else if (len == 2 && p[0] == '.' && p[1] == '.') {
            while (o > 0 && out[o - 1] != '/') --o;
            // The loop above removes the last name and this its slash: "/mnt/sd" goes to "/mnt/",
            // then "/mnt". At the root o is already 0, so ".." stays there.
            if (o > 0) --o;
        } else {
            out[o++] = '/';
            memcpy(out + o, p, len);
            o += len;
        }
        p = end;
    }
    if (o == 0) out[o++] = '/';
    out[o] = '\0';
    struct stat st;
    // The result must exist; errno is the one _stat set. Only a buffer allocated here is freed.
    if (_stat(out, &st) != 0) {
        if (!resolved) free(out);
        return nullptr;
    }
    return out;
}

// Folders: the kernel's 64-bit records (d_ino, d_off, d_reclen, d_type, name).
struct kelvo_dir {
    int fd;
    // at and filled are byte positions in records: the next record to hand out and the end of what
    // the kernel last delivered. They are equal when a new batch is needed.
    int at;
    int filled;
    struct dirent entry;
    char records[2048];
};

DIR* opendir(const char* path) {
    const int fd = _open(path, O_RDONLY, 0);
    if (fd < 0) return nullptr;
    struct stat st;
    if (_fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        // Closed before errno is set, since closing may change errno.
        _close(fd);
        errno = ENOTDIR;
        return nullptr;
    }
    DIR* dir = static_cast<DIR*>(malloc(sizeof(DIR)));
    if (!dir) {
        _close(fd);
        errno = ENOMEM;
        return nullptr;
    }
    dir->fd = fd;
    // malloc leaves the memory unset; two equal positions make the first readdir fetch a batch.
    dir->at = 0;
    dir->filled = 0;
    return dir;
}

struct dirent* readdir(DIR* dir) {
    if (dir->at >= dir->filled) {
        const long n = checked(call<NR_getdents64>(dir->fd, reinterpret_cast<long>(dir->records),
                                                   sizeof dir->records));
        // 0 is the end of the folder and leaves errno alone; a negative result is an error with
        // errno set.
        if (n <= 0) return nullptr;
        dir->filled = static_cast<int>(n);
        dir->at = 0;
    }
    const char* record = dir->records + dir->at;
    // In a record the inode number is at byte 0, the length at 16, the type at 18 and the name at
    // 19. The fields are copied out with memcpy because the byte buffer promises no alignment for
    // them.
    uint16_t length;
    memcpy(&length, record + 16, 2);
    // A record that does not fit what the kernel said it filled ends the folder.
    if (length < 20 || dir->at + length > dir->filled) {
        dir->filled = 0;
        return nullptr;
    }
    uint64_t ino;
    memcpy(&ino, record, 8);
    dir->entry.d_ino = static_cast<unsigned long>(ino);
    dir->entry.d_type = static_cast<unsigned char>(record[18]);
    // The length covers the 19 bytes before the name and any padding after it: a length of 24
    // leaves 5 bytes, in which strnlen finds the real end. The limit of 255 keeps one byte of
    // d_name for the terminating zero.
    const size_t name_room = length - 19;
    const size_t name_length = strnlen(record + 19, name_room < 255 ? name_room : 255);
    memcpy(dir->entry.d_name, record + 19, name_length);
    dir->entry.d_name[name_length] = '\0';
    dir->at += length;
    // The entry lives inside the DIR: the next readdir on it overwrites the entry, and closedir
    // frees it.
    return &dir->entry;
}

int closedir(DIR* dir) {
    if (!dir) return -1;
    // The descriptor is read from the record, so it is closed before the memory is freed.
    const int r = _close(dir->fd);
    free(dir);
    return r;
}

// Atomic operations the compiler leaves to the library on ARMv4T (no
// exclusive loads). One thread: signal handlers touch none of these.
#define KELVO_ATOMIC_FOR(bytes, type)                                                            \
    bool __atomic_compare_exchange_##bytes(volatile void* p, void* expected, type desired, bool, \
                                           int, int) {                                           \
        volatile type* v = static_cast<volatile type*>(p);                                       \
        type* e = static_cast<type*>(expected);                                                  \
        if (*v == *e) {                                                                          \
            *v = desired;                                                                        \
            return true;                                                                         \
        }                                                                                        \
        *e = *v;                                                                                 \
        return false;                                                                            \
    }                                                                                            \
    type __atomic_exchange_##bytes(volatile void* p, type value, int) {                          \
        volatile type* v = static_cast<volatile type*>(p);                                       \
        const type old = *v;                                                                     \
        *v = value;                                                                              \
        return old;                                                                              \
    }                                                                                            \
    type __atomic_fetch_add_##bytes(volatile void* p, type value, int) {                         \
        volatile type* v = static_cast<volatile type*>(p);                                       \
        const type old = *v;                                                                     \
        *v = static_cast<type>(old + value);                                                     \
        return old;                                                                              \
    }                                                                                            \
    type __atomic_fetch_sub_##bytes(volatile void* p, type value, int) {                         \
        volatile type* v = static_cast<volatile type*>(p);                                       \
        const type old = *v;                                                                     \
        *v = static_cast<type>(old - value);                                                     \
        return old;                                                                              \
    }
void __sync_synchronize() {}  // one core, no write buffer to drain for another

// Makes the four functions for one-byte and four-byte values, the size ending each name. A failed
// compare-exchange stores the value found in *expected, so a caller's retry loop starts from it.
// The fetch functions return the value before the change and wrap: adding 1 to a byte of 255
// stores 0 and returns 255. The memory-order arguments are ignored.
KELVO_ATOMIC_FOR(1, unsigned char)
KELVO_ATOMIC_FOR(4, unsigned int)
#undef KELVO_ATOMIC_FOR

}  // extern "C"
