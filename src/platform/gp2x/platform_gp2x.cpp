// The handheld's real devices: the framebuffer "/dev/fb0", the buttons
// "/dev/GPIO", the sound "/dev/dsp" and "/dev/mixer", the system registers in
// "/dev/mem" and the menu program. No SDL and no threads: the main loop hands
// the sound device what fits, never waiting for it.
//
// KELVO_DEVICE_ROOT=DIR puts every device path (and the menu program) under
// DIR, so that a test can stand files in for the devices: a file of the
// framebuffer's size, a file or FIFO of button words, a file that collects the
// sound, a sparse file for the register window.
#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/quit_signal.h"
#include "platform/gp2x/framebuffer.h"
#include "platform/platform.h"

namespace {

// The kernel's ioctl numbers (OSS sound, AC'97 mixer).
constexpr unsigned long DSP_SPEED = 0xC0045002;
constexpr unsigned long DSP_STEREO = 0xC0045003;
constexpr unsigned long DSP_SETFMT = 0xC0045005;
constexpr unsigned long DSP_SETFRAGMENT = 0xC004500A;
constexpr unsigned long DSP_GETOSPACE = 0x8010500C;
constexpr unsigned long MIXER_WRITE_PCM = 0xC0044D04;
constexpr int FORMAT_S16_LE = 0x10;
constexpr int FORMAT_U8 = 0x08;

constexpr uint32_t REGS_BASE = 0xC0000000;
constexpr size_t REGS_SIZE = 0x10000;

int gpio_fd = -1;
bool gpio_is_file = false;  // a regular file of scripted words: ends in "nothing pressed"
uint32_t last_word = 0;
int dsp_fd = -1;
int fragment_size = 4096;
std::atomic<int> wake_pending{0};
int mem_fd = -1;
volatile uint16_t* regs = nullptr;
std::function<uint32_t()> button_source;

struct OutputSpace {
    int fragments, fragstotal, fragsize, bytes;
};

}  // namespace

std::string device_path(const char* path) {  // framebuffer.h
    const char* root = std::getenv("KELVO_DEVICE_ROOT");
    return root && *root ? std::string(root) + path : std::string(path);
}

int platform_buttons_open() {
    gpio_fd = open(device_path("/dev/GPIO").c_str(), O_RDONLY | O_NONBLOCK);
    struct stat st;
    gpio_is_file = gpio_fd >= 0 && fstat(gpio_fd, &st) == 0 && S_ISREG(st.st_mode);
    last_word = 0;
    return gpio_fd;
}

int platform_buttons_read(uint32_t* word) {
    quit_if_signalled();  // SIGTERM or SIGINT: the stop request
    if (button_source) {
        *word = button_source();
        return 4;
    }
    *word = 0;
    if (gpio_fd < 0) return 0;
    uint32_t value = 0;
    const ssize_t n = read(gpio_fd, &value, 4);
    if (n == 4) {
        last_word = value;
    } else if (n == 0 || gpio_is_file) {
        last_word = 0;  // the script (or the FIFO's writer) is done: nothing pressed
    }
    // A FIFO with no new word keeps the buttons as they were.
    *word = last_word;
    return 4;
}

void platform_set_button_source(std::function<uint32_t()> source) {
    button_source = std::move(source);
}

int platform_sound_open(SoundDeviceConfig& config) {
    // Never blocking: the main loop writes only what the device has room for.
    dsp_fd = open(device_path("/dev/dsp").c_str(), O_WRONLY | O_NONBLOCK);
    if (dsp_fd < 0) return 0;
    // The driver answers each request; a refused one goes unnoticed and the
    // output runs with what was asked (the driver hands back the rate asked).
    int rate = config.rate;
    int format = config.bits == 16 ? FORMAT_S16_LE : FORMAT_U8;
    int stereo = config.stereo;
    ioctl(dsp_fd, DSP_SETFMT, &format);
    ioctl(dsp_fd, DSP_STEREO, &stereo);
    ioctl(dsp_fd, DSP_SPEED, &rate);
    config.rate = rate;
    wake_pending.store(0);
    return 1;
}

void platform_sound_fragments(int count, int shift) {
    if (dsp_fd < 0) return;
    // Only before the first write: the driver refuses it once output started.
    shift = std::clamp(shift, 4, 15);
    fragment_size = 1 << shift;
    int frag = (std::max(count, 2) << 16) | shift;
    ioctl(dsp_fd, DSP_SETFRAGMENT, &frag);
}

namespace {
// Room for one more fragment, from the driver's count; a file standing in for
// the device has room always.
bool fragment_fits() {
    OutputSpace space{};
    if (ioctl(dsp_fd, DSP_GETOSPACE, &space) != 0) return true;
    return space.bytes >= fragment_size;
}
}  // namespace

int platform_sound_wait(int timeout_ms) {
    if (dsp_fd < 0) return -1;
    // Looked at every 5 ms up to the time-out; a wake ends the wait at once.
    for (int waited = 0;; waited += 5) {
        if (wake_pending.exchange(0)) return 0;
        if (fragment_fits()) return 1;
        if (waited >= timeout_ms) return 0;
        const timespec t{0, 5 * 1000 * 1000};
        nanosleep(&t, nullptr);
    }
}

int platform_sound_write(const void* data, size_t bytes) {
    if (dsp_fd < 0) return -1;
    const ssize_t n = write(dsp_fd, data, bytes);
    if (n < 0) return errno == EAGAIN ? 0 : -1;
    return static_cast<int>(n);
}

void platform_sound_wake() {
    wake_pending.store(1);
}

void platform_sound_close() {
    if (dsp_fd >= 0) close(dsp_fd);  // the driver plays what it holds first
    dsp_fd = -1;
}

int platform_mixer_set(int level) {
    const int fd = open(device_path("/dev/mixer").c_str(), O_RDWR);
    if (fd < 0) return 0;
    level = std::clamp(level, 0, 90);
    int both = (level << 8) | level;  // left in the low byte, right above it
    ioctl(fd, MIXER_WRITE_PCM, &both);
    close(fd);
    return 1;
}

int platform_regs_map() {
    if (regs) return 1;
    mem_fd = open(device_path("/dev/mem").c_str(), O_RDWR | O_SYNC);
    if (mem_fd < 0) return 0;
    // A regular file stands in for the register window itself (from its
    // start), and must be as long: touching a mapping beyond a file's end
    // kills the program.
    struct stat st;
    const bool file = fstat(mem_fd, &st) == 0 && S_ISREG(st.st_mode);
    void* p = MAP_FAILED;
    if (!file || st.st_size >= static_cast<off_t>(REGS_SIZE))
        p = mmap(nullptr, REGS_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, mem_fd,
                 file ? 0 : static_cast<off_t>(REGS_BASE));
    if (p == MAP_FAILED) {
        close(mem_fd);
        mem_fd = -1;
        return 0;
    }
    regs = static_cast<volatile uint16_t*>(p);
    return 1;
}

uint16_t platform_regs_read16(uint32_t offset) {
    return regs ? regs[(offset >> 1) & 0x7FFF] : 0;
}
namespace {
// The value each register had before the program first wrote it: the clock
// and the RAM timings go back to them before the menu starts.
struct SavedRegister {
    uint32_t offset;
    uint16_t value;
};
std::array<SavedRegister, 16> saved_registers{};
size_t saved_count = 0;

void restore_registers() {
    if (saved_count == 0 || !platform_regs_map()) return;
    for (size_t i = saved_count; i-- > 0;)  // the last written goes back first
        regs[(saved_registers[i].offset >> 1) & 0x7FFF] = saved_registers[i].value;
    saved_count = 0;
    platform_regs_unmap();
}
}  // namespace

void platform_regs_write16(uint32_t offset, uint16_t value) {
    if (!regs) return;
    const uint32_t index = (offset >> 1) & 0x7FFF;
    bool known = false;
    for (size_t i = 0; i < saved_count; ++i)
        known = known || (saved_registers[i].offset >> 1) == index;
    // Registers past the table's room are not put back (the program writes four).
    if (!known && saved_count < saved_registers.size())
        saved_registers[saved_count++] = {index << 1, regs[index]};
    regs[index] = value;
}
void platform_regs_unmap() {
    if (regs) munmap(const_cast<uint16_t*>(regs), REGS_SIZE);
    regs = nullptr;
    if (mem_fd >= 0) close(mem_fd);
    mem_fd = -1;
}

uint32_t platform_take_commands() {
    return 0;  // the handheld's commands are button combinations
}
void platform_set_menu_keys(int) {}  // the handheld's buttons mean the same everywhere
int platform_fast_forward_held() {
    return 0;
}

namespace {
alignas(32) std::array<uint16_t, FRAMEBUFFER_WIDTH * FRAMEBUFFER_HEIGHT> own_pixels{};
PixelSurface picture;
void (*overlay)(PixelSurface&, int) = nullptr;
}  // namespace

// The program draws into a picture of its own; present copies it onto the
// screen and draws the overlay there, so the overlay never stays behind in
// the program's picture.
PixelSurface* platform_display_open(int) {
    if (!framebuffer_open()) return nullptr;
    picture = {own_pixels.data(), FRAMEBUFFER_WIDTH, FRAMEBUFFER_HEIGHT, FRAMEBUFFER_WIDTH};
    return &picture;
}
void platform_set_overlay(void (*draw)(PixelSurface& shown, int scale)) {
    overlay = draw;
}
void platform_display_present() {
    uint16_t* screen = framebuffer_pixels();
    if (!screen || !picture.pixels) return;
    framebuffer_copy(screen, own_pixels.data());
    if (overlay) {
        PixelSurface shown{screen, FRAMEBUFFER_WIDTH, FRAMEBUFFER_HEIGHT, FRAMEBUFFER_WIDTH};
        overlay(shown, 1);
    }
    framebuffer_flush();
}
void platform_display_toggle_fullscreen() {}
const char* platform_display_problem() {
    return framebuffer_open() ? nullptr : framebuffer_problem();
}

void platform_menu_handover() {
    // Nothing restarts the menu when a program ends: it is started in its
    // own folder, in this process's place.
    restore_registers();
    const std::string folder = device_path("/usr/gp2x");
    const std::string menu = folder + "/gp2xmenu";
    std::fflush(stdout);
    std::fflush(stderr);
    if (chdir(folder.c_str()) != 0) return;
    char* const argv[] = {const_cast<char*>(menu.c_str()), nullptr};
    extern char** environ;
    execve(menu.c_str(), argv, environ);
}
