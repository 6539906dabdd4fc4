// Machine-wide values shared by every subsystem.
#pragma once
#include <cstdint>

struct SDL_Surface;

// The frame loop runs while this is nonzero; set by game_start, cleared by the
// quit combination.
extern int32_t machine_running;
// 1: sound and frame skipping; 2: frame skipping, no sound; 3: no skipping, no sound.
extern int32_t run_mode;
// 2: interrupts processed once per frame; 0: once per line (one game only).
extern int32_t render_mode;
extern int32_t sound_ok;

// The 320x240 16-bit screen surface created at start-up.
extern SDL_Surface* screen;
