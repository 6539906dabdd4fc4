// Skipping the turns of a Z80 loop that polls a RAM flag changes nothing but
// how fast the T-states go: the same program, run with and without the skip,
// stops in the same state at every budget.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "common/memory.h"
#include "cpu/z80/z80.h"

namespace {

struct Outcome {
    std::array<uint32_t, 14> regs{};
    std::vector<uint8_t> ram;
    bool operator==(const Outcome&) const = default;
};

Outcome capture() {
    const Z80Context& z = z80_context;
    Outcome o;
    o.regs = {z.A,         z.F,   z.BC.w, z.DE.w,       z.HL.w,       z.WZ,
              z.R,         z.Q,   z.IX.w, z80_get_pc(), z80_get_sp(), static_cast<uint32_t>(z.left),
              z.int_flags, z.IY.w};
    o.ram.assign(mem.z80_ram, mem.z80_ram + Z80_RAM_SIZE);
    return o;
}

// The program: poll 0x8000 (with OR A or AND A), count the wake-ups at 0x8001;
// the NMI sets the flag and a few registers.
void load(uint8_t logic) {
    std::memset(mem.z80_ram, 0, Z80_RAM_SIZE);
    const uint8_t program[] = {
        0x31,  0x00, 0xF0,  // LD SP,0xF000
        0x3A,  0x00, 0x80,  // 3: LD A,(0x8000)
        logic,              // OR A / AND A
        0x28,  0xFA,        // JR Z,3
        0x21,  0x01, 0x80,  // LD HL,0x8001
        0x34,               // INC (HL)
        0xAF,               // XOR A
        0x32,  0x00, 0x80,  // LD (0x8000),A
        0x37,               // SCF (reads whether the flags were just written)
        0x18,  0xE9,        // JR 3
    };
    std::memcpy(mem.z80_ram, program, sizeof program);
    const uint8_t nmi[] = {0xF5, 0x3E, 0x01, 0x32, 0x00, 0x80, 0xF1, 0xED, 0x45};
    std::memcpy(mem.z80_ram + 0x66, nmi, sizeof nmi);
    z80_reset();
}

Outcome run_slices(bool skip, uint8_t logic, int32_t slice, int slices) {
    z80_skip_idle_loops = skip;
    load(logic);
    for (int i = 0; i < slices; ++i) {
        if (i % 7 == 3) z80_nmi();
        z80_run(slice);
    }
    z80_skip_idle_loops = true;
    return capture();
}

TEST(Z80IdleLoop, SkippingTurnsEndsEveryRunInTheSameState) {
    for (uint8_t logic : {uint8_t{0xB7}, uint8_t{0xA7}})
        for (int32_t slice : {1, 13, 17, 28, 29, 30, 57, 58, 100, 277, 1000})
            EXPECT_EQ(run_slices(true, logic, slice, 40), run_slices(false, logic, slice, 40))
                << "logic " << int{logic} << ", slice " << slice;
}

TEST(Z80IdleLoop, WakesUpWhenTheFlagIsSet) {
    run_slices(true, 0xB7, 277, 40);
    EXPECT_EQ(mem.z80_ram[0x8001], 6);  // one wake-up per NMI
}

TEST(Z80IdleLoop, FlagAlreadySetIsNotSkipped) {
    // A loop whose flag is not 0 runs through at once, skip or not.
    load(0xB7);
    mem.z80_ram[0x8000] = 1;
    z80_run(60);
    EXPECT_EQ(mem.z80_ram[0x8001], 1);
}

}  // namespace
