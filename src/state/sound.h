// The sound side as the machine record holds it: the YM2610 (registers,
// counters, envelopes), its timers in emulated time, CD audio's track and
// position, and where sound time stands for the output.
#pragma once
#include <array>
#include <cstdint>
#include <type_traits>

constexpr int32_t YM2610_CLOCK = 8000000;
constexpr int32_t YM2610_RATE = 22050;
constexpr int32_t YM2610_MIN_RATE = 4000;  // lower output rates are taken as this

// Envelope states of an FM operator.
enum : uint8_t {
    ENV_OFF = 0,
    ENV_RELEASE = 1,
    ENV_SUSTAIN = 2,
    ENV_DECAY = 3,
    ENV_ATTACK = 4,
};

// Where an FM operator's output goes inside its channel.
enum : uint8_t {
    FM_OP2_INPUT = 0,
    FM_OP3_INPUT = 1,
    FM_OP4_INPUT = 2,
    FM_DELAY_CELL = 3,
    FM_OUT = 4,
    FM_NOWHERE = 5,
};

// Envelope levels are attenuations: 0 loudest, 1023 silent.
struct FmOperator {
    uint32_t phase;          // 16.16 position in the 1024-entry sine period
    uint32_t phase_step;     // added per sample; all ones in slot 0 marks the channel for refresh
    uint32_t multiple;       // MUL x 2, or 1 when MUL is 0
    uint32_t total_level;    // TL x 8
    int32_t attenuation;     // envelope level 0..1023
    uint32_t sustain_level;  // sustain_table[SL]
    uint32_t env_output;     // total level + attenuation, as of the last envelope step
    uint32_t attack_rate, decay_rate, sustain_rate, release_rate;  // 0, or 32 + 2 x value
    uint32_t key;        // 1 after key-on, 0 after key-off
    uint32_t am_mask;    // all ones when AM is on for the operator
    uint8_t detune_row;  // 0..7 into detune_steps
    uint8_t ks_shift;    // 3 - KS
    uint8_t ks_value;    // key code >> ks_shift, as last applied
    uint8_t state;       // ENV_*
    uint8_t attack_shift, attack_select;
    uint8_t decay_shift, decay_select;
    uint8_t sustain_shift, sustain_select;
    uint8_t release_shift, release_select;
    uint8_t ssg_shape;   // low 4 bits of register 0x90
    uint8_t ssg_invert;  // bit 1: output inverted; bit 0: the hold shape has swapped once
};

struct FmChannel {
    // Slots 0..3 in register order (+0x0, +0x4, +0x8, +0xC): operators 1, 3, 2, 4.
    std::array<FmOperator, 4> operators;
    std::array<int32_t, 2> history;  // the two last outputs of operator 1
    int32_t delay_value;             // the delay cell at the end of the last sample
    int32_t pm_depth;                // PMS x 32
    uint32_t base_step;              // freq_table[2 x F-number] >> (7 - block)
    uint32_t block_fnum;             // (block << 11) | F-number
    std::array<uint8_t, 4> targets;  // FM_* per slot, set by the algorithm
    uint8_t delay_target;            // where the delay cell goes at the next sample
    uint8_t algorithm;
    uint8_t feedback_shift;  // 0, or FB + 6
    uint8_t am_shift;        // ams_shift_table[AMS]
    uint8_t key_code;        // (block << 2) | fnum_key_table[F-number >> 7]
};

struct SsgUnit {
    uint32_t step;  // counter units per tone-period unit; a frame is 32768 units
    std::array<int32_t, 3> period;
    int32_t noise_period, env_period;
    std::array<int32_t, 3> count;
    int32_t noise_count, env_count;
    std::array<uint32_t, 3> volume;
    uint32_t env_volume;
    std::array<uint8_t, 3> env_mode;  // nonzero: the channel follows the envelope
    std::array<uint8_t, 3> output;    // square wave state 0/1
    uint8_t noise_output;             // 0x00 or 0xFF
    uint8_t noise_mask;               // noise output OR register 7
    int8_t env_position;              // 31 down to 0
    uint8_t hold, alternate, attack, holding;
    int32_t noise_shift;  // 17-bit generator
    std::array<uint32_t, 32> volume_table;
};

struct AdpcmAChannel {
    uint32_t nibble_address;  // position in the sample memory, high nibble first
    uint32_t step_acc;        // 16.16 fraction of nibbles due
    uint32_t step;            // nibbles per output frame, 16.16
    uint32_t start;           // byte address
    uint32_t end;             // byte address of the last byte, never played
    int32_t accumulator;      // decoded 12-bit sample
    int32_t step_index;       // 0..768, a multiple of 16
    int32_t output;           // accumulator scaled by the volume
    uint8_t playing;
    uint8_t end_mask;  // the channel's bit when its end flag may be set
    uint8_t current_byte;
    uint8_t instrument_level;
    int8_t volume_multiplier;
    uint8_t volume_shift;
    uint8_t destination;  // 0 none (never heard), 1 right, 2 left, 3 centre
};

using Ym2610IrqHandler = void (*)(int state);
using Ym2610TimerHandler = void (*)(int which, int32_t count, uint32_t step);

struct Ym2610 {
    std::array<uint8_t, 512> register_file;  // port A at 0x000, port B at 0x100
    int32_t clock;
    int32_t rate;
    double freqbase;      // clock / (rate x 144): native sample rate over output rate
    uint32_t timer_step;  // timer-clock units per timer A count (see timer_tick)
    uint8_t address_latch;
    uint8_t port_b_selected;

    // Status and timers.
    uint8_t status;  // bit 0 timer A overflow, bit 1 timer B overflow
    uint8_t irq_line;
    uint8_t irq_mask;
    uint8_t mode;  // the last byte written to register 0x27
    uint16_t timer_a_value;
    uint8_t timer_b_value;
    int32_t timer_a_count;  // 0 = stopped
    int32_t timer_b_count;

    // FM.
    uint8_t fnum_high_latch;
    uint8_t three_slot_latch;
    std::array<uint8_t, 3> three_slot_key_code;  // index 0: 0xA8/0xAC, 1: 0xA9/0xAD, 2: 0xAA/0xAE
    std::array<uint32_t, 3> three_slot_base_step;
    std::array<uint32_t, 12> pan_masks;  // channel ch: 2ch left, 2ch + 1 right
    uint32_t env_counter;
    uint32_t env_timer;
    uint32_t env_timer_step;
    uint32_t env_timer_period;
    std::array<std::array<int32_t, 32>, 8> detune_steps;
    std::array<uint32_t, 4096> freq_table;
    uint32_t lfo_counter;    // 8.24
    uint32_t lfo_increment;  // 0 = LFO off
    std::array<uint32_t, 8> lfo_steps;
    // Six records; only 1, 2, 4 and 5 are the chip's FM channels and are ever
    // rendered. 0 and 3 take their register writes and stay silent.
    std::array<FmChannel, 6> channels;

    SsgUnit ssg;

    std::array<AdpcmAChannel, 6> adpcm;
    uint32_t adpcm_step;        // nibbles per output frame, 16.16 (master clock / 432)
    uint8_t adpcm_total_level;  // 63 silences everything
    uint8_t adpcm_end_flags;
    const uint8_t* pcm;  // the ADPCM sample memory (pcm_ram)
    uint32_t pcm_size;

    // The console's output stage: its coupling capacitors take the DC off the
    // chip's sum, a first-order high-pass at about 15 Hz.
    uint32_t dc_step;                 // 4096 x (1 - e^(-2 pi 15 Hz / rate)): 17 at 22050 Hz
    std::array<int32_t, 2> dc_level;  // the sum's DC so far, left and right, 20.12

    Ym2610IrqHandler irq;
    Ym2610TimerHandler timer_handler;
};
static_assert(std::is_trivially_copyable_v<Ym2610>, "save states copy the chip as bytes");

// The timer scheduler runs timers A and B in emulated time, fed once per scan
// line. It counts in exact integer units, one scan line being TIMER_UNITS_PER_LINE
// and one master clock TIMER_UNITS_PER_MASTER_CLOCK: the frame loop runs 264 lines
// a frame at 60 frames a second, so both are whole numbers and no error builds up.
constexpr uint64_t TIMER_LINES_PER_SECOND = 264 * 60;
constexpr uint64_t TIMER_UNITS_PER_LINE = YM2610_CLOCK;
constexpr uint64_t TIMER_UNITS_PER_MASTER_CLOCK = TIMER_LINES_PER_SECOND;

struct TimerScheduler {
    uint64_t timer_clock = 0;  // units since the last timer_clock_reset
    uint64_t ticks_per_line = TIMER_UNITS_PER_LINE;
    std::array<uint64_t, 2> timer_expiry{};  // 0 = stopped
};
// Entry counts of the tables ym2610_init builds.
constexpr int LEVEL_TABLE_SIZE = 13 * 2 * 256;
constexpr int SINE_TABLE_SIZE = 1024;
constexpr int PM_OFFSET_TABLE_SIZE = 128 * 8 * 32;
constexpr int ADPCM_DIFF_TABLE_SIZE = 49 * 16;

// Built once by ym2610_init, never changed afterwards: not part of the chip's
// state, so save states leave them out.
// The FM tables are halfwords so that both (15 KB) fit the handheld's 16 KB
// data cache together; every FM operator reads them once a sample.
struct Ym2610Tables {
    std::array<int16_t, LEVEL_TABLE_SIZE> level_table;  // within +-8168
    std::array<uint16_t, SINE_TABLE_SIZE> sine_table;   // at most 8551
    std::array<int32_t, PM_OFFSET_TABLE_SIZE> pm_offset_table;
    std::array<int32_t, ADPCM_DIFF_TABLE_SIZE> adpcm_diff_table;
    // The step index after each entry of adpcm_diff_table, already kept to 0..768.
    std::array<uint16_t, ADPCM_DIFF_TABLE_SIZE> adpcm_next_index;
};

// All of CD audio that a save state keeps (sound/cdda.cpp); cdda_state_set
// restores it and reopens the track.
struct CddaState {
    int32_t state = 0;      // 0 stopped, 1 playing, 2 paused
    int32_t track = 0;      // the track last asked to play
    int32_t loop = 0;       // restart the track at its end
    uint64_t position = 0;  // 22050 Hz frames of the track handed out since it was opened
};

// Where emulated time stands for the output (frames ended, output frames
// rendered), so that a save state resumes on the same sample of its frame.
struct SoundTime {
    uint64_t frames_ended = 0;
    uint64_t rendered = 0;
};

struct SoundState {
    Ym2610 chip;
    TimerScheduler timers;
    CddaState cdda;
    SoundTime time;
};
