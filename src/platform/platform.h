// The handheld's devices, as the emulator uses them. The host build stands in
// for them with SDL; the gp2x build uses the real devices.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

// Buttons: the handheld's 32-bit button word (1 = pressed).
int platform_buttons_open();  // a handle, negative on failure
// Reads one button word; returns the number of bytes delivered (4 when read).
int platform_buttons_read(uint32_t* word);
// The user's commands (UserCommand bits) given since the last call, from keys of
// the desktop's own; 0 on the handheld, whose commands are button combinations.
uint32_t platform_take_commands();
// While on, the desktop's Return and Escape arrive as the menu's commands
// (COMMAND_MENU_OPEN, COMMAND_MENU_QUIT) instead of the buttons they are in a
// game; the file browser turns it on. Nothing changes on the handheld.
void platform_set_menu_keys(int on);
// Nonzero while the desktop's fast-forward key is held.
int platform_fast_forward_held();
// Tools and tests can replace the button source (nullptr restores the device).
void platform_set_button_source(std::function<uint32_t()> source);

// Sound device: signed 16-bit little-endian samples.
struct SoundDeviceConfig {
    int rate;  // asked for; the device leaves here the rate it took
    int bits;
    int stereo;
};
int platform_sound_open(SoundDeviceConfig& config);  // 1 when open
// Asks for `count` fragments of 1 << shift bytes each; the answer is not told.
void platform_sound_fragments(int count, int shift);
// Waits until a fragment can be written: 1 when writable, 0 on time-out or
// after platform_sound_wake, -1 on an error (a closed device).
int platform_sound_wait(int timeout_ms);
int platform_sound_write(const void* data, size_t bytes);  // bytes taken, -1 when closed
// Makes a pending or the next platform_sound_wait return 0 at once.
void platform_sound_wake();
void platform_sound_close();

// Mixer: sets the PCM level 0-90 of both sides; 0 when the mixer did not open.
int platform_mixer_set(int level);

// The audio and mixer devices the sound output uses: the platform's own, or
// one a test has set.
struct SoundDevice {
    int (*open)(SoundDeviceConfig& config);
    void (*fragments)(int count, int shift);
    int (*wait)(int timeout_ms);
    int (*write)(const void* data, size_t bytes);
    void (*wake)();
    void (*close)();
    int (*mixer_set)(int level);
};
const SoundDevice& platform_sound_device();
// nullptr restores the platform's devices. Set it only while no sound thread runs.
void platform_set_sound_device(const SoundDevice* device);

// System registers of the handheld's system-on-chip (64 KiB window).
int platform_regs_map();  // 1 when mapped
uint16_t platform_regs_read16(uint32_t offset);
void platform_regs_write16(uint32_t offset, uint16_t value);
void platform_regs_unmap();

// The display. The program draws into its own 320x240 RGB565 surface, which
// display_open returns (nullptr when no display could be opened: then
// display_problem says why); present shows it. On a desktop the window is
// scale times that size (0: the largest that fits the screen), and fullscreen
// keeps the picture's proportions.
struct PixelSurface {
    uint16_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    ptrdiff_t pitch = 0;  // pixels from one line to the next
};
PixelSurface* platform_display_open(int scale);
void platform_display_present();
void platform_display_toggle_fullscreen();
// Drawn over the shown picture at each present, not into the program's surface
// (a message of the program's own): `shown` is the picture as shown, `scale`
// times the program's surface; nullptr for none.
void platform_set_overlay(void (*draw)(PixelSurface& shown, int scale));

// Why no picture can be shown (a message), or nullptr when a display is there.
const char* platform_display_problem();

// Hands the handheld back to its menu program at exit.
void platform_menu_handover();

// Microsecond clock (32 bits, wraps); settable for tests.
uint32_t platform_micros();
void platform_set_time_source(std::function<uint32_t()> source);
// Sleeps about `micros` on the monotonic clock (the kernel may wake the thread
// later). While tests drive the clock, their own sleep runs instead, or none.
void platform_sleep(uint32_t micros);
void platform_set_sleep(std::function<void(uint32_t)> sleep);
