// The handheld's screen. The display controller scans the framebuffer
// device's memory, so a frame copied into the mapping is on the screen; the
// copy takes a fraction of a frame (page flipping through the controller's
// registers would be the next step should tearing show).
#include "platform/gp2x/framebuffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace {

constexpr size_t FRAME_BYTES = size_t{FRAMEBUFFER_WIDTH} * FRAMEBUFFER_HEIGHT * 2;

int fb_fd = -1;
uint16_t* mapped = nullptr;
// When the device cannot be mapped (a FIFO standing in), frames are written.
alignas(32) std::array<uint16_t, FRAMEBUFFER_WIDTH * FRAMEBUFFER_HEIGHT> written{};
bool use_written = false;
std::string problem;

}  // namespace

bool framebuffer_open() {
    if (fb_fd >= 0) return true;
    const std::string path = device_path("/dev/fb0");
    fb_fd = open(path.c_str(), O_RDWR);
    if (fb_fd < 0) {
        problem = "cannot open the screen " + path;
        return false;
    }
    // A regular file standing in for the device must hold a whole frame:
    // touching a mapping beyond a file's end kills the program.
    struct stat st;
    const bool short_file = fstat(fb_fd, &st) == 0 && S_ISREG(st.st_mode) &&
                            st.st_size < static_cast<off_t>(FRAME_BYTES);
    void* p = short_file ? MAP_FAILED
                         : mmap(nullptr, FRAME_BYTES, PROT_READ | PROT_WRITE, MAP_SHARED, fb_fd, 0);
    if (p == MAP_FAILED) {
        use_written = true;
    } else {
        mapped = static_cast<uint16_t*>(p);
        std::memset(mapped, 0, FRAME_BYTES);
    }
    problem.clear();
    return true;
}

uint16_t* framebuffer_pixels() {
    if (fb_fd < 0) return nullptr;
    return use_written ? written.data() : mapped;
}

void framebuffer_flush() {
    if (fb_fd < 0 || !use_written) return;
    lseek(fb_fd, 0, SEEK_SET);  // fails on a FIFO, where frames follow each other
    const char* at = reinterpret_cast<const char*>(written.data());
    size_t left = FRAME_BYTES;
    while (left > 0) {
        const ssize_t n = write(fb_fd, at, left);
        if (n <= 0) return;
        at += n;
        left -= static_cast<size_t>(n);
    }
}

void framebuffer_copy(uint16_t* to, const uint16_t* from) {
#if defined(__arm__) && !defined(__thumb__)
    // Eight words a load and a store: the processor bursts them, and the copy
    // of a frame takes a fifth of the instructions of the C library's.
    static_assert(FRAME_BYTES % 32 == 0);
    uint32_t* d = reinterpret_cast<uint32_t*>(to);
    const uint32_t* s = reinterpret_cast<const uint32_t*>(from);
    uint32_t blocks = FRAME_BYTES / 32;
    __asm__ volatile(
        "1:\n"
        "ldmia %[s]!, {r3, r4, r5, r6, r7, r8, r9, r12}\n"
        "stmia %[d]!, {r3, r4, r5, r6, r7, r8, r9, r12}\n"
        "subs %[n], %[n], #1\n"
        "bne 1b\n"
        : [d] "+r"(d), [s] "+r"(s), [n] "+r"(blocks)
        :
        : "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r12", "memory", "cc");
#else
    std::memcpy(to, from, FRAME_BYTES);
#endif
}

const char* framebuffer_problem() {
    return problem.empty() ? nullptr : problem.c_str();
}

void framebuffer_close() {
    if (mapped) munmap(mapped, FRAME_BYTES);
    mapped = nullptr;
    if (fb_fd >= 0) close(fb_fd);
    fb_fd = -1;
    use_written = false;
}
