// Video as the machine record holds it: the LSPC's registers, its RAM, the
// palettes and the frame output's place in the frame.
#pragma once
#include <array>
#include <cstdint>

// The LSPC's registers and counters (video/lspc.cpp).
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

struct VideoState {
    LspcState lspc;
    std::array<uint16_t, 65536> vram{};
    uint16_t palette_ram[2][4096]{};
    int32_t palette_bank = 0;
    // The buffer line the frame output draws next (16 at the frame's start).
    int32_t next_blit_line = 16;
    // Frames since the auto-animation counter last stepped.
    uint32_t render_anim_timer = 0;
    // The CD controller's display switches: the frame output shows nothing
    // while video_enabled is 0 and leaves out the sprites or the fix layer.
    uint8_t video_enabled = 1, sprites_disabled = 0, fix_disabled = 0;
};
