// The YM2610 as a whole: its tables, its reset state, its ports, and its state
// being one plain record.
#include "sound/ym2610_fixture.h"
#include "sound/ym2610_internal.h"

using namespace ym2610_test;

namespace {

// Checks the chip from two sides: it writes registers through the four ports, then reads the
// global ym2610 record directly or renders sound from it. Each test starts from the power-on that
// ChipTest performs, so a test that needs a second clean start calls ym2610_power_on itself.
// Whole-state checks turn records into bytes and compare these, while the playback checks render
// the same scene twice or more and expect identical samples. The tests share the global record,
// the timer scheduler and the sample memory, so the order of power-on, register writes and
// rendering decides the result.
class ChipStateTest : public ChipTest {};

// T binds to the object itself, so passing an array such as ym2610.channels copies all its
// elements, not a pointer. T must be trivially copyable. Padding bytes are copied too, so two
// records compare equal only if their padding also matches.
template <typename T>
std::vector<uint8_t> bytes_of(const T& record) {
    std::vector<uint8_t> b(sizeof record);
    std::memcpy(b.data(), &record, sizeof record);
    return b;
}

TEST_F(ChipStateTest, TablesHoldTheChipsValues) {
    const Ym2610Tables& t = ym2610_tables;
    EXPECT_EQ(t.level_table[0], 8168);
    EXPECT_EQ(t.level_table[1], -8168);
    // Entries go in pairs, plus then minus, with 256 pairs to an octave. Index 510 is therefore
    // the last pair of the first octave, and 512 opens the next at 8168 / 2 = 4084.
    EXPECT_EQ(t.level_table[510], 4096);
    EXPECT_EQ(t.level_table[511], -4096);
    EXPECT_EQ(t.level_table[LEVEL_TABLE_SIZE - 2], 1);
    EXPECT_EQ(t.level_table[LEVEL_TABLE_SIZE - 1], -1);
    EXPECT_EQ(t.level_table[512], 4084) << "one octave down is half";
    EXPECT_EQ(std::vector<int32_t>(t.sine_table.begin(), t.sine_table.begin() + 6),
              (std::vector<int32_t>{4274, 3462, 3086, 2838, 2652, 2504}));
    EXPECT_EQ(t.sine_table[255], 0);
    EXPECT_EQ(t.sine_table[256], 0);
    EXPECT_EQ(t.sine_table[257], 0);
    // The low bit carries the sign: 4275 is 4274 with that bit set, matching the odd, negative
    // entries of level_table. Zero, at the quarter turn, is the loudest entry.
    EXPECT_EQ(t.sine_table[512], 4275) << "the second half is negative";
    // All seven F-number bits at depth 7, last step: 1 + 3 + 6 + 12 + 24 + 48 + 96.
    const int base = 127 * 256 + 7 * 32;
    // There are 32 LFO steps to a depth and 8 depths to an F-number value. Steps 7 and 8 share the
    // crest because the second quarter mirrors the first, and steps 16 to 31 repeat the first half
    // negated.
    EXPECT_EQ(t.pm_offset_table[base + 7], 190);
    EXPECT_EQ(t.pm_offset_table[base + 8], 190);
    EXPECT_EQ(t.pm_offset_table[base + 16 + 7], -190);
    EXPECT_EQ(t.pm_offset_table[base + 24], -190);
    EXPECT_EQ(t.adpcm_diff_table[0], 2);
    EXPECT_EQ(t.adpcm_diff_table[15], -30);
    // The index is 16 times the step index plus the nibble. Nibble 7 at the last step size gives
    // (7 * 2 + 1) * 1552 / 8 = 2910.
    EXPECT_EQ(t.adpcm_diff_table[48 * 16 + 7], 2910);

    const Ym2610& y = ym2610;
    // 8 MHz / 144 over 22050 output frames a second gives 2.5195 native samples a frame. The
    // fixed-point steps below are truncated, not rounded: 65536 times this is 165119.7, held as
    // 165119, and a third of that is 55039.9, held as 55039.
    EXPECT_DOUBLE_EQ(y.freqbase, 2.5195263290501386);
    EXPECT_EQ(y.env_timer_step, 165119u);
    EXPECT_EQ(y.env_timer_period, 196608u);
    EXPECT_EQ(y.freq_table[1], 5159u);
    EXPECT_EQ(y.lfo_steps, (std::array<uint32_t, 8>{391394, 548969, 595361, 630905, 681784, 960696,
                                                    5283829, 8454127}));
    EXPECT_EQ(y.ssg.step, 2890u);
    EXPECT_EQ(y.adpcm[0].step, 55039u);
    EXPECT_EQ(y.timer_step, 144u * 15840u) << "144 master clocks of timer units";
    // From entry 1 up, each entry is 1.5 dB above the one before. Entry 0 breaks the series, which
    // would give about 155, so that level 0 is truly silent.
    EXPECT_EQ(y.ssg.volume_table,
              (std::array<uint32_t, 32>{0,    184,   219,   260,   309,   368,   437,   519,
                                        617,  734,   872,   1036,  1232,  1464,  1740,  2067,
                                        2457, 2920,  3471,  4125,  4903,  5827,  6925,  8231,
                                        9782, 11626, 13818, 16422, 19518, 23197, 27570, 32767}));
}

TEST_F(ChipStateTest, ResetLeavesEveryOperatorOffAndEveryChannelPannedBothWays) {
    const Ym2610& y = ym2610;
    for (int ch = 0; ch < 6; ++ch) {
        const FmChannel& c = y.channels[ch];
        for (const FmOperator& op : c.operators) {
            EXPECT_EQ(op.state, ENV_OFF);
            EXPECT_EQ(op.attenuation, 1023);
            EXPECT_EQ(op.env_output, 1023u);
        }
        EXPECT_EQ(y.pan_masks[2 * ch], 0xFFFFFFFFu);
        EXPECT_EQ(y.pan_masks[2 * ch + 1], 0xFFFFFFFFu);
        EXPECT_EQ(c.pm_depth, 0);
        EXPECT_EQ(c.am_shift, 8);
    }
    EXPECT_EQ(y.adpcm_total_level, 63);
    EXPECT_EQ(y.irq_mask, 3);
    EXPECT_EQ(ym2610_read(0), 0);
    EXPECT_EQ(timer_scheduler.timer_expiry, (std::array<uint64_t, 2>{0, 0}));
    // Filled with ones, so that the zeros expected below must have been written by the update.
    std::vector<int16_t> out(2 * 500, 1);
    ym2610_update(out.data(), 500);
    EXPECT_EQ(out, std::vector<int16_t>(2 * 500, 0)) << "silent after reset";
}

TEST_F(ChipStateTest, DataGoesOnlyToThePortItsAddressWasWrittenTo) {
    const Ym2610 before = ym2610;
    const std::vector<uint8_t> channels_before = bytes_of(ym2610.channels);
    ym2610_write(2, 0x07);  // port B address...
    ym2610_write(1, 0x3F);  // ...then port A data: ignored
    ym2610_write(0, 0x01);  // port A address...
    ym2610_write(3, 0x3F);  // ...then port B data: ignored
    EXPECT_EQ(ym2610.register_file, before.register_file);
    EXPECT_EQ(ym2610.adpcm_total_level, 63);
    // Operator registers whose low bits are 3 name no channel.
    for (uint8_t r : {0x33, 0x47, 0x53, 0xA3, 0xA7, 0xB3, 0xB7}) {
        write_a(r, 0xFF);
        write_b(r, 0xFF);
    }
    EXPECT_EQ(bytes_of(ym2610.channels), channels_before);
}

TEST_F(ChipStateTest, PowerOnForgetsEverything) {
    const std::vector<uint8_t> fresh = bytes_of(ym2610);
    const std::vector<uint8_t> fresh_timers = bytes_of(timer_scheduler);
    fm_voice(1, 4, 5, {0, 10, 20, 30});
    fm_tone(1, 1234, 5);
    fm_key(1, 0xF0);
    write_a(0x22, 0x0B);
    write_a(0x07, 0x30);
    write_a(0x08, 0x1F);
    write_a(0x0D, 0x0E);
    write_a(0x27, 0x0F);
    write_b(0x01, 0x3F);
    write_b(0x00, 0x3F);
    // Rendering and ticking move phases, envelopes and timers away from their start values, which
    // register writes alone would not do. Without them the test could miss running state that
    // power-on fails to clear.
    render(3000);
    for (int i = 0; i < 1000; ++i) timer_tick();
    ym2610_power_on();
    EXPECT_EQ(bytes_of(ym2610), fresh);
    EXPECT_EQ(bytes_of(timer_scheduler), fresh_timers);
}

TEST_F(ChipStateTest, CopyOfTheRecordPlaysOnTheSame) {
    for (int ch : {1, 5}) {
        fm_voice(ch, ch == 1 ? 0 : 5, 6, {0, 20, 10, 0});
        fm_tone(ch, static_cast<uint16_t>(600 + 100 * ch), 4);
        fm_key(ch, 0xF0);
    }
    write_a(0x22, 0x0C);
    write_fm(1, 0xB4, 0xF3);
    write_a(0x06, 0x05);
    write_a(0x07, 0x36);
    write_a(0x08, 0x1F);
    write_a(0x0C, 0x02);
    write_a(0x0D, 0x0A);
    std::fill(mem.pcm_ram, mem.pcm_ram + 0x2000, 0x5D);
    write_b(0x01, 0x3F);
    write_b(0x08, 0xDF);
    write_b(0x28, 0x1F);
    write_b(0x00, 0x01);
    // The copy is taken mid-note, with phases, envelopes and the sample position under way. The
    // later runs use render_output, so the high-pass filter's memory must be restored with the
    // record too.
    render_output(1000);
    const Ym2610 saved = ym2610;
    const Stereo first = render_output(3000);
    ym2610 = saved;
    const Stereo again = render_output(3000);
    EXPECT_GT(peak(first.left), 0);
    EXPECT_EQ(first.left, again.left);
    EXPECT_EQ(first.right, again.right);
}

}  // namespace

namespace {

// Every unit busy: FM with feedback, LFO and both kinds of its modulation,
// the SSG with noise and envelope, ADPCM-A channels that end inside the run.
void busy_scene() {
    fm_voice(1, 0, 6, {0, 20, 10, 0});
    fm_voice(5, 5, 3, {0, 0, 10, 0});
    write_op(5, 3, 0x60, 0x85);  // AM and a decay
    write_op(5, 2, 0x90, 0x0A);  // SSG-EG
    write_fm(1, 0xB4, 0xF3);
    write_fm(5, 0xB4, 0xB2);
    write_a(0x22, 0x0E);
    fm_tone(1, 700, 4);
    fm_tone(5, 1100, 3);
    fm_key(1, 0xF0);
    fm_key(5, 0xF0);
    write_a(0x00, 0x40);
    write_a(0x02, 0x93);
    write_a(0x06, 0x03);
    write_a(0x07, 0x34);
    write_a(0x08, 0x1F);
    write_a(0x09, 0x0A);
    write_a(0x0C, 0x01);
    write_a(0x0D, 0x0E);
    // The i >> 5 term adds 8 every 256 bytes, so the blocks differ: byte 0 is 0, but byte 256 is
    // 8. A channel reading the wrong block would thus change the output.
    for (uint32_t i = 0; i < 0x3000; ++i) mem.pcm_ram[i] = static_cast<uint8_t>(i * 37 + (i >> 5));
    write_b(0x01, 0x3F);
    for (int ch = 0; ch < 3; ++ch) {
        write_b(static_cast<uint8_t>(0x08 + ch), 0xDF);
        write_b(static_cast<uint8_t>(0x10 + ch), static_cast<uint8_t>(ch * 0x10));
        // The channels play 3, 4 and 5 blocks: channel 1 runs from 0x10 to 0x13. The different
        // lengths make them end at different frames, all well inside a run of 6000.
        write_b(static_cast<uint8_t>(0x20 + ch), static_cast<uint8_t>(ch * 0x10 + 2 + ch));
    }
    write_b(0x00, 0x07);
}

TEST_F(ChipStateTest, OutputDoesNotDependOnHowTheCallerSplitsIt) {
    constexpr int frames = 6000;
    std::vector<std::vector<int16_t>> runs;
    for (std::vector<int> pieces : {std::vector<int>{frames}, std::vector<int>{1, 7, 100, 367},
                                    std::vector<int>{255, 256, 257}}) {
        ym2610_power_on();
        busy_scene();
        std::vector<int16_t> all;
        std::vector<int16_t> buf(2 * frames);
        for (int done = 0, p = 0; done < frames; ++p) {
            // The last piece is cut to fit. With {1, 7, 100, 367}, twelve rounds make 5700 frames,
            // then 1, 7 and 100 leave 192 in place of 367.
            const int n = std::min(pieces[p % pieces.size()], frames - done);
            ym2610_update(buf.data(), n);
            all.insert(all.end(), buf.begin(), buf.begin() + 2 * n);
            done += n;
        }
        runs.push_back(all);
    }
    EXPECT_NE(ym2610_read(2), 0) << "the samples ended within the run";
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(runs[0], runs[2]);
}

}  // namespace
