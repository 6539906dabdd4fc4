// The handheld's screen: the framebuffer device, 320x240 RGB565, written
// directly (the program's own picture is copied in at each present).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr int FRAMEBUFFER_WIDTH = 320;
constexpr int FRAMEBUFFER_HEIGHT = 240;

// Opens and maps "/dev/fb0" (under KELVO_DEVICE_ROOT); false with a reason
// in framebuffer_problem() when it cannot.
bool framebuffer_open();
// The shown picture (320x240, 320 pixels a line); nullptr before open.
uint16_t* framebuffer_pixels();
// Puts what framebuffer_pixels holds on the screen (a device that cannot be
// mapped is written instead).
void framebuffer_flush();
const char* framebuffer_problem();
// Copies a whole 320x240 picture (both 4-byte aligned) into the screen.
void framebuffer_copy(uint16_t* to, const uint16_t* from);
void framebuffer_close();

// A device path, under KELVO_DEVICE_ROOT when that is set.
std::string device_path(const char* path);
