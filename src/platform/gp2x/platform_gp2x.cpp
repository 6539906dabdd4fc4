// The handheld's real devices: "/dev/GPIO", "/dev/dsp", "/dev/mixer",
// "/dev/mem" and the menu program.
#include <fcntl.h>
#include <linux/soundcard.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>

#include "common/quit_signal.h"
#include "platform/platform.h"

namespace {
int gpio_fd = -1;
int dsp_fd = -1;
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

int platform_sound_open(const SoundDeviceConfig& config) {
    dsp_fd = open("/dev/dsp", O_WRONLY);
    if (dsp_fd < 0) return 0;
    int log2 = 0;
    while ((1 << (log2 + 1)) <= config.fragment_bytes) ++log2;
    int frag = (config.fragments << 16) | log2;
    int format = config.bits == 16 ? AFMT_S16_LE : AFMT_U8;
    int stereo = config.stereo;
    int rate = config.rate;
    if (ioctl(dsp_fd, SNDCTL_DSP_SETFRAGMENT, &frag) < 0 ||
        ioctl(dsp_fd, SNDCTL_DSP_SETFMT, &format) < 0 ||
        ioctl(dsp_fd, SNDCTL_DSP_STEREO, &stereo) < 0 ||
        ioctl(dsp_fd, SNDCTL_DSP_SPEED, &rate) < 0) {
        close(dsp_fd);
        dsp_fd = -1;
        return 0;
    }
    return 1;
}

int platform_sound_wait(int timeout_ms) {
    if (dsp_fd < 0) return 0;
    fd_set set;
    FD_ZERO(&set);
    FD_SET(dsp_fd, &set);
    timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    return select(dsp_fd + 1, nullptr, &set, nullptr, &tv) > 0 ? 1 : 0;
}

int platform_sound_write(const void* data, size_t bytes) {
    if (dsp_fd < 0) return -1;
    return static_cast<int>(write(dsp_fd, data, bytes));
}

void platform_sound_close() {
    if (dsp_fd >= 0) close(dsp_fd);
    dsp_fd = -1;
}

void platform_mixer_set(int level) {
    int fd = open("/dev/mixer", O_RDWR);
    if (fd < 0) return;
    level = std::clamp(level, 0, 90);
    int both = (level << 8) | level;
    ioctl(fd, SOUND_MIXER_WRITE_PCM, &both);
    close(fd);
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

uint16_t platform_regs_read16(uint32_t offset) { return regs ? regs[(offset >> 1) & 0x7FFF] : 0; }
void platform_regs_write16(uint32_t offset, uint16_t value) {
    if (regs) regs[(offset >> 1) & 0x7FFF] = value;
}
void platform_regs_unmap() {
    if (regs) munmap(const_cast<uint16_t*>(regs), 0x10000);
    regs = nullptr;
    if (mem_fd >= 0) close(mem_fd);
    mem_fd = -1;
}

void platform_menu_handover() {
    if (chdir("/usr/gp2x") != 0) return;
    execl("/usr/gp2x/gp2xmenu", "/usr/gp2x/gp2xmenu", static_cast<char*>(nullptr));
}
