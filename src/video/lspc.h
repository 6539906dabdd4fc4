// The LSPC video controller: its registers and video RAM.
#pragma once
#include <array>
#include <cstdint>

// A line lasts this many of the video controller's pixel clocks (the raster
// timer counts them).
constexpr uint32_t LSPC_CLOCKS_PER_LINE = 384;
// Sprites in the sprite list.
constexpr uint32_t SPRITE_COUNT = 384;

extern std::array<uint16_t, 65536> vram;

struct LspcState {
    uint16_t vram_address = 0;
    uint16_t vram_modulo = 1;
    uint8_t irq_control = 0;
    uint8_t anim_speed = 4;
    uint32_t anim_frame_timer = 0;
    uint32_t anim_counter = 0;
    uint32_t timer_reload = 0;
    int32_t timer_target_line = 1000;
    int32_t current_line = 0;
    int32_t line_counter = 0x1F0;
    uint8_t vblank_pending = 0;
    uint8_t timer_pending = 0;
    uint8_t counter_read = 0;
};
extern LspcState lspc;

uint16_t lspc_read(uint32_t word_address, uint16_t keep_mask);
void lspc_write(uint32_t word_address, uint16_t data, uint16_t keep_mask);
