// The handheld's real devices: "/dev/GPIO", "/dev/dsp", "/dev/mixer",
// "/dev/mem" and the menu program.
#ifdef KELVO_SDL
#include <SDL/SDL.h>
#endif
#include <fcntl.h>
#include <linux/soundcard.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>

#include "common/machine_values.h"
#include "common/quit_signal.h"
#include "platform/platform.h"

namespace {
int gpio_fd = -1;
int dsp_fd = -1;
int wake_pipe[2] = {-1, -1};
int mem_fd = -1;
volatile uint16_t* regs = nullptr;
std::function<uint32_t()> button_source;
}  // namespace

int platform_buttons_open() {
    gpio_fd = open("/dev/GPIO", O_RDWR | O_NDELAY);
    return gpio_fd;
}

int platform_buttons_read(uint32_t* word) {
    quit_if_signalled();  // SIGTERM or SIGINT: ends through the exit handler
    if (button_source) {
        *word = button_source();
        return 4;
    }
    *word = 0;
    if (gpio_fd < 0) return 0;
    uint32_t value = 0;
    ssize_t n = read(gpio_fd, &value, 4);
    if (n != 4) return static_cast<int>(std::max<ssize_t>(n, 0));
    *word = value;
    return 4;
}

void platform_set_button_source(std::function<uint32_t()> source) {
    button_source = std::move(source);
}

int platform_sound_open(SoundDeviceConfig& config) {
    // Blocking writes: the device's fragment queue paces the sound thread.
    dsp_fd = open("/dev/dsp", O_WRONLY | O_ASYNC);
    if (dsp_fd < 0) return 0;
    // The driver may change each value; a refused request goes unnoticed and
    // the output runs with what was asked.
    int rate = config.rate;
    int format = config.bits == 16 ? AFMT_S16_LE : AFMT_U8;
    int stereo = config.stereo;
    ioctl(dsp_fd, SNDCTL_DSP_SPEED, &rate);
    ioctl(dsp_fd, SNDCTL_DSP_SETFMT, &format);
    ioctl(dsp_fd, SNDCTL_DSP_STEREO, &stereo);
    config.rate = rate;
    // The sound thread's wait also watches this pipe, so that stopping the
    // output need not wait for the device.
    if (pipe(wake_pipe) != 0) {
        wake_pipe[0] = wake_pipe[1] = -1;
    } else {
        fcntl(wake_pipe[0], F_SETFL, O_NONBLOCK);
        fcntl(wake_pipe[1], F_SETFL, O_NONBLOCK);
    }
    return 1;
}

void platform_sound_fragments(int count, int shift) {
    if (dsp_fd < 0) return;
    int frag = (count << 16) | shift;
    ioctl(dsp_fd, SNDCTL_DSP_SETFRAGMENT, &frag);
}

int platform_sound_wait(int timeout_ms) {
    if (dsp_fd < 0) return -1;
    fd_set writable;
    fd_set readable;
    FD_ZERO(&writable);
    FD_ZERO(&readable);
    FD_SET(dsp_fd, &writable);
    int top = dsp_fd;
    if (wake_pipe[0] >= 0) {
        FD_SET(wake_pipe[0], &readable);
        top = std::max(top, wake_pipe[0]);
    }
    timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    int n = select(top + 1, &readable, &writable, nullptr, &tv);
    if (n < 0) return -1;
    if (wake_pipe[0] >= 0 && FD_ISSET(wake_pipe[0], &readable)) {
        char drain[16];
        while (read(wake_pipe[0], drain, sizeof drain) > 0) {
        }
        return 0;
    }
    return n > 0 && FD_ISSET(dsp_fd, &writable) ? 1 : 0;
}

int platform_sound_write(const void* data, size_t bytes) {
    if (dsp_fd < 0) return -1;
    return static_cast<int>(write(dsp_fd, data, bytes));
}

void platform_sound_wake() {
    if (wake_pipe[1] < 0) return;
    const char one = 1;
    if (write(wake_pipe[1], &one, 1) != 1) {
        // The pipe is full: a wake is pending already.
    }
}

void platform_sound_close() {
    if (dsp_fd >= 0) close(dsp_fd);
    dsp_fd = -1;
    for (int& fd : wake_pipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

int platform_mixer_set(int level) {
    int fd = open("/dev/mixer", O_RDWR);
    if (fd < 0) return 0;
    level = std::clamp(level, 0, 90);
    int both = (level << 8) | level;  // left in the low byte, right above it
    ioctl(fd, SOUND_MIXER_WRITE_PCM, &both);
    close(fd);
    return 1;
}

int platform_regs_map() {
    mem_fd = open("/dev/mem", O_RDWR | O_SYNC);
    if (mem_fd < 0) return 0;
    void* p = mmap(nullptr, 0x10000, PROT_READ | PROT_WRITE, MAP_SHARED, mem_fd, 0xC0000000);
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
void platform_regs_write16(uint32_t offset, uint16_t value) {
    if (regs) regs[(offset >> 1) & 0x7FFF] = value;
}
void platform_regs_unmap() {
    if (regs) munmap(const_cast<uint16_t*>(regs), 0x10000);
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

#ifdef KELVO_SDL
namespace {
SDL_Surface* shown_screen = nullptr;
PixelSurface picture;
void (*overlay)(PixelSurface&, int) = nullptr;
}  // namespace
// The handheld's own screen, at its size: the program draws straight into it.
PixelSurface* platform_display_open(int) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) &&
        SDL_InitSubSystem(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK |
                          SDL_INIT_NOPARACHUTE) < 0)
        return nullptr;
    shown_screen = SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE | SDL_FULLSCREEN);
    if (!shown_screen || shown_screen->format->BytesPerPixel != 2) return nullptr;
    SDL_ShowCursor(SDL_DISABLE);
    picture = {static_cast<uint16_t*>(shown_screen->pixels), 320, 240, shown_screen->pitch / 2};
    return &picture;
}
void platform_set_overlay(void (*draw)(PixelSurface& shown, int scale)) {
    overlay = draw;
}
void platform_display_present() {
    if (!shown_screen) return;
    if (overlay) overlay(picture, 1);
    SDL_Flip(shown_screen);
}
void platform_display_toggle_fullscreen() {}
#else
// A build without SDL has no display of its own (the measurement build).
PixelSurface* platform_display_open(int) {
    return nullptr;
}
void platform_set_overlay(void (*)(PixelSurface&, int)) {}
void platform_display_present() {}
void platform_display_toggle_fullscreen() {}
#endif

const char* platform_display_problem() {
    return nullptr;  // the handheld's own screen is always there
}

void platform_menu_handover() {
    if (chdir("/usr/gp2x") != 0) return;
    execl("/usr/gp2x/gp2xmenu", "/usr/gp2x/gp2xmenu", static_cast<char*>(nullptr));
}
