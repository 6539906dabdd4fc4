// What the units of the YM2610 model share among themselves: the fixed tables,
// the tables built at start-up, and the register handlers of each unit.
#pragma once
#include <array>
#include <cstdint>

#include "sound/ym2610.h"

// Envelope increments, eight per row; a rate's selection is its row times 8.
inline constexpr std::array<uint8_t, 19 * 8> env_increment{
    0,  1,  0,  1,  0,  1,  0,  1,   // 0
    0,  1,  0,  1,  1,  1,  0,  1,   // 1
    0,  1,  1,  1,  0,  1,  1,  1,   // 2
    0,  1,  1,  1,  1,  1,  1,  1,   // 3
    1,  1,  1,  1,  1,  1,  1,  1,   // 4
    1,  1,  1,  2,  1,  1,  1,  2,   // 5
    1,  2,  1,  2,  1,  2,  1,  2,   // 6
    1,  2,  2,  2,  1,  2,  2,  2,   // 7
    2,  2,  2,  2,  2,  2,  2,  2,   // 8
    2,  2,  2,  4,  2,  2,  2,  4,   // 9
    2,  4,  2,  4,  2,  4,  2,  4,   // 10
    2,  4,  4,  4,  2,  4,  4,  4,   // 11
    4,  4,  4,  4,  4,  4,  4,  4,   // 12
    4,  4,  4,  8,  4,  4,  4,  8,   // 13
    4,  8,  4,  8,  4,  8,  4,  8,   // 14
    4,  8,  8,  8,  4,  8,  8,  8,   // 15
    8,  8,  8,  8,  8,  8,  8,  8,   // 16
    16, 16, 16, 16, 16, 16, 16, 16,  // 17: the level jumps to 0 at once
    0,  0,  0,  0,  0,  0,  0,  0,   // 18: the rate never fires
};

// Indexed by rate + key-scale value; rates are 32 + 2 x register value, so
// entries 0..31 are the "rate 0" of a register value 0.
inline constexpr std::array<uint8_t, 128> env_rate_select = [] {
    std::array<uint8_t, 128> t{};
    for (int i = 0; i < 128; ++i) {
        int row = 16;
        if (i < 32) {
            row = 18;
        } else if (i < 96) {
            const int r = i - 32;
            row = r < 48 ? (r & 3) : r < 60 ? r - 44 : 16;
        }
        t[i] = static_cast<uint8_t>(row * 8);
    }
    return t;
}();

inline constexpr std::array<uint8_t, 128> env_rate_shift = [] {
    std::array<uint8_t, 128> t{};
    for (int r = 0; r < 44; ++r) t[32 + r] = static_cast<uint8_t>(11 - (r >> 2));
    return t;
}();

inline constexpr std::array<std::array<uint8_t, 32>, 4> detune_table{{
    {0},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2,
     2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 8, 8},
    {1, 1, 1, 1, 2, 2, 2, 2,  2,  3,  3,  3,  4,  4,  4,  5,
     5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 16, 16, 16},
    {2, 2, 2, 2,  2,  3,  3,  3,  4,  4,  4,  5,  5,  6,  6,  7,
     8, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 22, 22, 22, 22},
}};

inline constexpr std::array<uint8_t, 16> fnum_key_table{0, 0, 0, 0, 0, 0, 0, 1,
                                                        2, 3, 3, 3, 3, 3, 3, 3};
inline constexpr std::array<uint8_t, 4> ams_shift_table{8, 3, 1, 0};
inline constexpr std::array<uint32_t, 16> sustain_table{0,   32,  64,  96,  128, 160, 192, 224,
                                                        256, 288, 320, 352, 384, 416, 448, 992};
inline constexpr std::array<uint32_t, 8> lfo_period_table{108, 77, 71, 67, 62, 44, 8, 5};

// Row b x 8 + d: what F-number bit b + 4 adds at PM depth d over the eight LFO steps.
inline constexpr std::array<std::array<uint8_t, 8>, 56> pm_output_table{{
    // F-number bit 4
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 1, 1, 1, 1},
    // F-number bit 5
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 1, 1, 1, 1},
    {0, 0, 1, 1, 2, 2, 2, 3},
    // F-number bit 6
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 1},
    {0, 0, 0, 0, 1, 1, 1, 1},
    {0, 0, 1, 1, 2, 2, 2, 3},
    {0, 0, 2, 3, 4, 4, 5, 6},
    // F-number bit 7
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 1, 1},
    {0, 0, 0, 0, 1, 1, 1, 1},
    {0, 0, 0, 1, 1, 1, 1, 2},
    {0, 0, 1, 1, 2, 2, 2, 3},
    {0, 0, 2, 3, 4, 4, 5, 6},
    {0, 0, 4, 6, 8, 8, 10, 12},
    // F-number bit 8
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 1, 1, 1, 1},
    {0, 0, 0, 1, 1, 1, 2, 2},
    {0, 0, 1, 1, 2, 2, 3, 3},
    {0, 0, 1, 2, 2, 2, 3, 4},
    {0, 0, 2, 3, 4, 4, 5, 6},
    {0, 0, 4, 6, 8, 8, 10, 12},
    {0, 0, 8, 12, 16, 16, 20, 24},
    // F-number bit 9
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 2, 2, 2, 2},
    {0, 0, 0, 2, 2, 2, 4, 4},
    {0, 0, 2, 2, 4, 4, 6, 6},
    {0, 0, 2, 4, 4, 4, 6, 8},
    {0, 0, 4, 6, 8, 8, 10, 12},
    {0, 0, 8, 12, 16, 16, 20, 24},
    {0, 0, 16, 24, 32, 32, 40, 48},
    // F-number bit 10
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 4, 4, 4, 4},
    {0, 0, 0, 4, 4, 4, 8, 8},
    {0, 0, 4, 4, 8, 8, 12, 12},
    {0, 0, 4, 8, 8, 8, 12, 16},
    {0, 0, 8, 12, 16, 16, 20, 24},
    {0, 0, 16, 24, 32, 32, 40, 48},
    {0, 0, 32, 48, 64, 64, 80, 96},
}};

// The step table of the Dialogic/OKI ADPCM standard.
inline constexpr std::array<int32_t, 49> adpcm_step_sizes{
    16,  17,  19,  21,  23,  25,  28,  31,  34,  37,  41,   45,   50,   55,   60,  66,  73,
    80,  88,  97,  107, 118, 130, 143, 157, 173, 190, 209,  230,  253,  279,  307, 337, 371,
    408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};
inline constexpr std::array<int32_t, 8> adpcm_index_shift{-16, -16, -16, -16, 32, 80, 112, 144};

inline constexpr Ym2610Tables& ym2610_tables = machine.wiring.ym2610_tables;

// FM (ym2610_fm.cpp).
void fm_build_tables();
void fm_reset();
void fm_mode_write(uint8_t address, uint8_t value);       // port A 0x20-0x2F but the timers
void fm_register_write(uint32_t address, uint8_t value);  // 0x30-0xFF, port B at 0x130-0x1FF
void fm_key_on(FmChannel& channel, int slot);
void fm_mode_changed(uint8_t old_mode);  // register 0x27 changed channel 2's mode
// Adds the four FM channels, panned, into left and right for n frames (n <= YM_CHUNK).
void fm_render(int32_t* left, int32_t* right, int n);

// SSG (ym2610_ssg.cpp).
void ssg_build_tables();
void ssg_reset();
void ssg_write(int reg, uint8_t value);
// Adds the SSG into both sides for n frames.
void ssg_render(int32_t* left, int32_t* right, int n);

// ADPCM-A (ym2610_adpcm.cpp).
void adpcm_build_tables();
void adpcm_reset();
void adpcm_write(int reg, uint8_t value);
void adpcm_flag_control(uint8_t value);
void adpcm_render(int32_t* left, int32_t* right, int n);

// Status and timers (ym2610_timer.cpp).
void status_reset();
void timer_register_write(uint8_t address, uint8_t value);  // 0x24-0x27
void status_set(uint8_t flag);
void status_clear(uint8_t flag);

// As ym2610_update but without the output stage's high-pass: the chip's own
// output, DC and all, as its units' levels are measured.
void ym2610_update_uncoupled(int16_t* out, int n);

// Units that nobody hears in a pass (an SSG with all three levels 0, an FM
// channel whose operators are all below hearing) are moved on in one go rather
// than sample by sample, to the same state. Tests turn it off to compare the
// two; not part of the chip's state.
extern bool ym2610_skip_silence;

// Frames rendered per pass of ym2610_update; longer requests go in several passes.
constexpr int YM_CHUNK = 256;
