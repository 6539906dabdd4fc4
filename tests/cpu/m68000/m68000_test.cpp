/*
 * Runs short hand-assembled programs on the 68000 core and checks cycle counts, registers, stack
 * frames and memory afterwards. The fixture writes the two reset vectors and resets the CPU, so a
 * test starts in supervisor mode at START with an empty stack at STACK. A test then pokes opcodes,
 * steps or runs the core and reads the shared globals m68k and mem. The order matters: vectors and
 * code must be in memory before the run that uses them. Many expected values follow from one
 * budget rule: instructions run while the remaining budget is 0 or more, so a run may overshoot.
 */
#include "cpu/m68000/m68000.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "common/machine_values.h"
#include "common/memory.h"
#include "machine/main_cpu.h"
#include "memmap/address_map.h"
#include "support/m68k_fixture.h"

namespace {

constexpr uint32_t STACK = 0x10000;
constexpr uint32_t START = 0x1000;
// Takes 4 cycles and changes nothing but the PC, so the distance the PC has moved shows how much
// of a budget was spent.
constexpr uint16_t NOP = 0x4E71;

class M68000 : public ::testing::Test {
protected:
    void SetUp() override {
        m68k_fixture_memory();
        m68k_write32(0, STACK);
        m68k_write32(4, START);
        m68000_reset();
    }
    // Fills [address, address + 2 * count) with NOPs.
    static void nops(uint32_t address, int count) {
        for (int i = 0; i < count; ++i) m68k_write16(address + 2 * i, NOP);
    }
    // Register numbers of m68000_get_reg and m68000_set_reg: 15 is A7 and 16 the PC as a 68000
    // address, whereas m68k.pc is a host pointer.
    static uint32_t pc() { return m68000_get_reg(16); }
    static uint32_t sp() { return m68000_get_reg(15); }
};

TEST_F(M68000, ResetTakesStackAndPcFromTheVectors) {
    EXPECT_EQ(sp(), STACK);
    EXPECT_EQ(pc(), START);
    // Supervisor bit set and interrupt mask 7. Tests that want a lower level taken must lower the
    // mask first.
    EXPECT_EQ(m68000_get_sr() & 0xFF00, 0x2700);
    EXPECT_EQ(m68k.irq_pending, 0);
}

TEST_F(M68000, LoadTrapMidRunContinuesAfterTheRts) {
    // 25 NOPs take 100 cycles, then the trap word and its RTS.
    nops(START, 25);
    // The RTS after the trap word pops RETURN, which is why the test puts that address on the
    // stack by hand and moves A7 down by 4.
    m68k_fixture_words(START + 50, {TRAP_LOAD_FILES, 0x4E75});
    constexpr uint32_t RETURN = 0x3000;
    nops(RETURN, 200);
    m68k_write32(STACK - 4, RETURN);
    m68000_set_reg(15, STACK - 4);

    int32_t used = main_cpu_run(757);
    // 100 + 0 (trap) + 16 (RTS) = 116, then 757 - 116 = 641 cycles of NOPs:
    // 161 NOPs bring the budget below zero.
    EXPECT_EQ(used, 760);
    EXPECT_EQ(pc(), RETURN + 161 * 2);
    EXPECT_EQ(sp(), STACK);
    // main_cpu_run has dealt with the trap word and cleared it; a bare m68000_step leaves the word
    // here for its caller.
    EXPECT_EQ(m68k.exit_opcode, 0u);
}

TEST_F(M68000, OtherLineFWordsAreFreeNoOps) {
    nops(START, 10);
    m68k_fixture_words(START + 20, {0xF123});
    nops(START + 22, 200);
    int32_t used = main_cpu_run(757);
    // 190 NOPs of 4 cycles run the budget out; the Line-F word cost nothing
    // and raised no exception (the stack is untouched).
    EXPECT_EQ(used, 760);
    // 189 NOPs use 756 cycles and leave 1, so one more runs. The PC has passed 190 NOPs and the
    // Line-F word, 191 words in all.
    EXPECT_EQ(pc(), START + 2 * 191);
    EXPECT_EQ(sp(), STACK);
}

TEST_F(M68000, ExitTrapAsksTheFrameLoopToStopAndEndsTheSlice) {
    nops(START, 4);
    m68k_fixture_words(START + 8, {TRAP_EXIT});
    nops(START + 10, 400);
    testing::internal::CaptureStdout();
    EXPECT_EQ(main_cpu_run(757), 757) << "the rest of the slice is spent";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "NEOGEO: Exit requested by software...\n");
    EXPECT_EQ(frame_requests.stop, 1);
    // Just past the trap word: none of the NOPs behind it ran, although the whole slice is
    // reported as used.
    EXPECT_EQ(pc(), START + 10u);
}

TEST_F(M68000, LineFEndsTheStepWithoutCycles) {
    m68k_fixture_words(START, {0xFABC});
    EXPECT_EQ(m68000_step(), 0);
    EXPECT_EQ(m68k.exit_opcode, 0xFABCu);
    EXPECT_EQ(pc(), START + 2);
}

// Adds a handler made of NOPs, so one instruction executed after an interrupt leaves the PC at
// HANDLER + 2. The tests install the vector themselves, at 0x60 + 4 * level.
struct IrqFixture : M68000 {
    static constexpr uint32_t HANDLER = 0x2000;
    void SetUp() override {
        M68000::SetUp();
        nops(HANDLER, 300);
    }
};

TEST_F(IrqFixture, MaskedLevelWaitsUntilMoveToSrLowersTheMask) {
    m68k_write32(0x60 + 4 * 2, HANDLER);
    m68000_set_reg(17, 0x2200);
    // MOVE #$2100,SR then NOPs.
    m68k_fixture_words(START, {0x46FC, 0x2100});
    nops(START + 4, 300);
    m68000_raise_irq(2);

    // With the mask at 2 the request is not taken.
    m68k_fixture_words(START, {NOP, NOP});
    // A budget of 5 runs two NOPs: 5, 1, -3.
    m68000_run(5);
    EXPECT_EQ(pc(), START + 4);
    EXPECT_EQ(m68k.irq_pending, 2);

    m68000_set_reg(16, START);
    m68k_fixture_words(START, {0x46FC, 0x2100});
    // MOVE #imm to SR (16) then the interrupt (44) then one NOP (4): 64 cycles.
    int32_t used = m68000_run(61);
    EXPECT_EQ(used, 64);
    EXPECT_EQ(pc(), HANDLER + 2);
    EXPECT_EQ(m68k.irq_pending, 0);
    EXPECT_EQ(m68000_get_sr() & 0xFF00, 0x2200);
    // The frame is 6 bytes: the SR word at the new stack pointer and the return address in the
    // long word above it.
    EXPECT_EQ(sp(), STACK - 6);
    EXPECT_EQ(m68k_read16(STACK - 6), 0x2100u);    // stacked SR
    EXPECT_EQ(m68k_read32(STACK - 4), START + 4);  // the next instruction
}

// The request is already pending under mask 3 when the instruction runs, so it can only be taken
// if the instruction itself makes the core compare request and mask again. ANDI, for example,
// turns 0x2300 into 0x2100, and level 2 then passes mask 1.
TEST_F(IrqFixture, EverySrWriterRetestsTheInterrupt) {
    struct Case {
        const char* name;
        // The arrays behind these lists live as long as the table only because Case is an
        // aggregate initialised with braces. Giving Case a constructor would leave the lists
        // dangling.
        std::initializer_list<uint16_t> code;
        int32_t cycles;  // of the instruction itself
        uint32_t next;   // the address the interrupt frame returns to
    };
    constexpr uint32_t BACK = 0x1800;
    const Case cases[] = {
        {"ANDI to SR", {0x027C, 0xF9FF}, 20, START + 4},
        {"EORI to SR", {0x0A7C, 0x0300}, 20, START + 4},
        {"ORI to SR leaves the mask", {0x007C, 0x0000}, 20, 0},
        {"MOVE to SR", {0x46FC, 0x2000}, 16, START + 4},
        {"RTE", {0x4E73}, 20, BACK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        m68k_write32(0x60 + 4 * 2, HANDLER);
        m68000_set_reg(17, 0x2300);
        // For RTE: SR 0x2000 and the return address on the stack.
        m68k_write16(STACK - 6, 0x2000);
        m68k_write32(STACK - 4, BACK);
        m68000_set_reg(15, STACK - 6);
        nops(BACK, 10);
        m68k_fixture_words(START, c.code);
        nops(START + 2 * static_cast<uint32_t>(c.code.size()), 10);
        m68000_raise_irq(2);
        // The instruction and the interrupt, then one instruction more.
        int32_t used = m68000_run(c.cycles + 44 + 1);
        // A next of 0 marks the case in which the mask stays at 3 and the request must remain
        // pending.
        if (c.next == 0) {
            EXPECT_EQ(m68k.irq_pending, 2);
            continue;
        }
        EXPECT_EQ(used, c.cycles + 44 + 4);
        EXPECT_EQ(pc(), HANDLER + 2);
        // Read relative to the current stack pointer because the frame's place differs: RTE first
        // pops its own 6 bytes, while the other instructions leave them below the new frame.
        EXPECT_EQ(m68k_read32(sp() + 2), c.next);
    }
}

// The mask is still 7 from the reset. A lower level would have to exceed the mask, but level 7 is
// accepted regardless.
TEST_F(IrqFixture, LevelSevenIsTakenThroughMaskSeven) {
    m68k_write32(0x60 + 4 * 7, HANDLER);
    nops(START, 100);
    m68000_raise_irq(7);
    EXPECT_EQ(m68000_run(45), 48);  // 44 for the interrupt, one NOP
    EXPECT_EQ(pc(), HANDLER + 2);
    EXPECT_EQ(m68000_get_sr() & 0xFF00, 0x2700);
}

TEST_F(IrqFixture, EmptyAutovectorGoesThroughVector15) {
    m68k_write32(0x60 + 4 * 1, 0);
    m68k_write32(0x3C, HANDLER + 0x40);
    m68000_set_reg(17, 0x2000);
    nops(START, 100);
    m68000_raise_irq(1);
    // The interrupt uses up exactly 44 cycles, and a budget of 0 still runs one instruction, hence
    // the extra 2 in the expected PC.
    m68000_run(44);
    EXPECT_EQ(pc(), HANDLER + 0x40 + 2);
}

TEST_F(IrqFixture, OnlyTheHighestRequestIsKept) {
    m68000_raise_irq(2);
    m68000_raise_irq(1);
    m68000_raise_irq(0);
    // irq_pending holds a single level, not a set of bits: a lower request made while a higher one
    // waits is dropped, not queued.
    EXPECT_EQ(m68k.irq_pending, 2);
}

TEST_F(IrqFixture, StopEndsTheRunUntilAnInterrupt) {
    m68k_write32(0x60 + 4 * 2, HANDLER);
    m68k_fixture_words(START, {0x4E72, 0x2000, NOP});  // STOP #$2000
    EXPECT_EQ(m68000_run(757), 757);
    // Bit 0 of state marks the stopped CPU. It makes a run consume its budget without fetching,
    // and taking an interrupt clears it.
    EXPECT_EQ(m68k.state & 1, 1u);
    EXPECT_EQ(pc(), START + 4);
    // Still stopped: the next run does nothing.
    EXPECT_EQ(m68000_run(757), 757);
    EXPECT_EQ(pc(), START + 4);
    m68000_raise_irq(2);
    m68000_run(45);
    EXPECT_EQ(m68k.state & 1, 0u);
    EXPECT_EQ(pc(), HANDLER + 2);
    // The handler would return to the instruction after STOP, not to STOP itself.
    EXPECT_EQ(m68k_read32(STACK - 4), START + 4);
}

TEST_F(IrqFixture, InterruptFromUserModeSwitchesStacks) {
    m68k_write32(0x60 + 4 * 1, HANDLER);
    constexpr uint32_t USER_STACK = 0x8000;
    // Register 20 sets the user stack pointer while the CPU is in supervisor mode; it becomes A7
    // once the S bit is cleared.
    m68000_set_reg(20, USER_STACK);
    m68000_put_sr(0x0000);  // user mode: the stacks are exchanged
    EXPECT_EQ(sp(), USER_STACK);
    nops(START, 10);
    m68000_raise_irq(1);
    m68000_run(44);
    EXPECT_EQ(sp(), STACK - 6);
    // Entering the handler exchanges the stacks again, so the frame lands on the supervisor stack
    // and the user pointer is kept in other_sp.
    EXPECT_EQ(m68k.other_sp, USER_STACK);
    EXPECT_EQ(m68000_get_sr() & 0xFF00, 0x2100);
}

TEST_F(M68000, SetPcPicksTheRegion) {
    m68000_set_reg(16, 0x122);
    EXPECT_EQ(m68k.membase, mem.prg_ram);
    EXPECT_EQ(m68k.pc, mem.prg_ram + 0x122);
    m68000_set_reg(16, 0xC0A822);
    // membase is biased by the region's start, so that membase plus a 68000 address gives the host
    // pointer: 0xC0A822 lands at offset 0xA822 of the BIOS.
    EXPECT_EQ(m68k.membase, mem.bios_rom - 0xC00000);
    EXPECT_EQ(m68k.pc, mem.bios_rom + 0xA822);
    EXPECT_EQ(pc(), 0xC0A822u);
    // Bits 31-24 of a loaded PC do not count.
    m68000_set_reg(16, 0xFF000200);
    EXPECT_EQ(pc(), 0x200u);
}

TEST_F(M68000, JumpOutsideTheCodeRegionsIsReported) {
    testing::internal::CaptureStdout();
    m68000_set_reg(16, 0x400000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "error!! PC=400000\n");
}

TEST_F(M68000, CodeAfterAWildJumpIsStillReadFromInsideProgramRam) {
    nops(0x0200, 100);
    testing::internal::CaptureStdout();
    m68000_set_reg(16, 0xE00200);  // the upload window: no code runs there
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "error!! PC=e00200\n");
    // Only the range is fixed here, not the exact address at which a wild jump ends up.
    EXPECT_GE(m68k.pc, mem.prg_ram);
    EXPECT_LT(m68k.pc, mem.prg_ram + PRG_RAM_SIZE);
    m68000_run(100);
    EXPECT_GE(m68k.pc, mem.prg_ram);
    EXPECT_LT(m68k.pc, mem.prg_ram + PRG_RAM_SIZE);
}

TEST_F(M68000, CodeRunningOffTheEndOfProgramRamStaysInItsGuard) {
    nops(PRG_RAM_SIZE - 8, 4);
    m68000_set_reg(16, PRG_RAM_SIZE - 8);
    // The four NOPs take 16 of the 757 cycles, so fetching goes on past the end of the RAM.
    // FETCH_GUARD has to be large enough for the words one such run can reach.
    m68000_run(757);
    EXPECT_GE(m68k.pc, mem.prg_ram + PRG_RAM_SIZE);
    EXPECT_LT(m68k.pc, mem.prg_ram + PRG_RAM_SIZE + FETCH_GUARD);
    // The same at the end of the BIOS image.
    m68k_fixture_words(0xC80000 - 4, {NOP, NOP});
    m68000_set_reg(16, 0xC80000 - 4);
    m68000_run(757);
    EXPECT_GE(m68k.pc, mem.bios_rom + BIOS_ROM_SIZE);
    EXPECT_LT(m68k.pc, mem.bios_rom + BIOS_ROM_SIZE + FETCH_GUARD);
}

TEST_F(M68000, UnsupportedRegistersAreReported) {
    testing::internal::CaptureStdout();
    // Register 17 can be set but not read this way; the status register is read with
    // m68000_get_sr.
    EXPECT_EQ(m68000_get_reg(17), 0u);
    m68000_set_reg(3, 0x55);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "m68000_get_reg Error!! 17.\nm68000_set_reg Error!! 3, 55.\n");
    EXPECT_EQ(m68000_get_reg(3), 0u);
}

TEST_F(M68000, SetSrStoresOnlyTheUpperByte) {
    m68000_put_sr(0x270F);
    uint32_t a7 = sp();
    // Unlike m68000_put_sr, this leaves A7 and other_sp as they are, so a caller that changes the
    // S bit here must set the stack pointers itself. The low byte 0x12 is ignored and the flags
    // stay 0x0F.
    m68000_set_reg(17, 0x0012);  // user mode requested, yet no stack exchange
    EXPECT_EQ(m68k.sr_high, 0x00);
    EXPECT_EQ(m68000_get_sr(), 0x000F);
    EXPECT_EQ(sp(), a7);
    m68000_set_reg(19, 0x1234);
    EXPECT_EQ(m68k.other_sp, 0x1234u);
}

TEST_F(M68000, ReturnAddressFromTheBiosCarriesBit23Upwards) {
    // JSR $000200 at 0xC0A82A in the BIOS: the return address 0xC0A830 is
    // stacked as 0xFFC0A830, and RTS uses only its low 24 bits.
    m68k_fixture_words(0xC0A82A, {0x4EB9, 0x0000, 0x0200});
    m68k_fixture_words(0x200, {0x4E75});
    m68000_set_reg(16, 0xC0A82A);
    EXPECT_EQ(m68000_step(), 20);
    EXPECT_EQ(m68k_read32(STACK - 4), 0xFFC0A830u);
    EXPECT_EQ(m68000_step(), 16);
    EXPECT_EQ(pc(), 0xC0A830u);
}

// A real 68000 takes a time that depends on the operands; this core charges one fixed count per
// operation, and these figures pin it.
TEST_F(M68000, MultiplyAndDivideTakeFixedCounts) {
    struct Case {
        uint16_t op;
        uint32_t d0, d1;
        int32_t cycles;
        uint32_t result;
    };
    const Case cases[] = {
        {0xC0C1, 0, 0, 54, 0},                          // MULU D1,D0
        {0xC0C1, 0xFFFF, 0xFFFF, 54, 0xFFFE0001},       // MULU D1,D0
        {0xC1C1, 0xFFFF, 0x0002, 54, 0xFFFFFFFE},       // MULS D1,D0
        {0x80C1, 100, 7, 140, (2u << 16) | 14},         // DIVU D1,D0
        {0x80C1, 0xFFFFFFFF, 0xFFFF, 140, 0xFFFFFFFF},  // DIVU overflow leaves D0
        {0x81C1, static_cast<uint32_t>(-100), 7, 158, (0xFFFEu << 16) | 0xFFF2},  // DIVS
    };
    for (const Case& c : cases) {
        m68000_set_reg(16, START);
        m68k_fixture_words(START, {c.op});
        m68k.r[0] = c.d0;
        m68k.r[1] = c.d1;
        EXPECT_EQ(m68000_step(), c.cycles) << std::hex << c.op;
        EXPECT_EQ(m68k.r[0], c.result) << std::hex << c.op;
    }
    // With a memory operand the effective-address time is added: MULU (A0),D0.
    m68000_set_reg(16, START);
    m68k_fixture_words(START, {0xC0D0});
    m68k.r[8] = 0x4000;
    // 54 for the multiplication plus 4 to read the word through A0, which is r[8].
    EXPECT_EQ(m68000_step(), 58);
}

TEST_F(M68000, ExceptionsOfInstructions) {
    struct Case {
        uint16_t op;
        uint16_t sr;
        int32_t cycles;
        // stacked is the return address in the frame: the faulting instruction itself, except for
        // TRAP, which returns behind its opcode.
        uint32_t target, stacked;
    };
    const Case cases[] = {
        {0x4AFC, 0x2700, 34, 0x5000, START},      // ILLEGAL
        {0xA123, 0x2700, 4, 0x5100, START},       // Line-A
        {0x4E70, 0x0700, 34, 0x5200, START},      // RESET in user mode
        {0x4E40, 0x2700, 34, 0x5300, START + 2},  // TRAP #0
    };
    for (const Case& c : cases) {
        SetUp();
        m68k_write32(4 * 4, 0x5000);   // illegal instruction
        m68k_write32(10 * 4, 0x5100);  // Line-A
        m68k_write32(8 * 4, 0x5200);   // privilege violation
        m68k_write32(32 * 4, 0x5300);  // TRAP #0
        m68k_fixture_words(START, {c.op});
        m68000_put_sr(c.sr);
        EXPECT_EQ(m68000_step(), c.cycles) << std::hex << c.op;
        EXPECT_EQ(pc(), c.target) << std::hex << c.op;
        // This holds for the user-mode row too: m68000_put_sr exchanges the stacks and the
        // exception exchanges them back before pushing.
        EXPECT_EQ(sp(), STACK - 6) << std::hex << c.op;
        EXPECT_EQ(m68k_read16(STACK - 6), c.sr) << std::hex << c.op;
        EXPECT_EQ(m68k_read32(STACK - 4), c.stacked) << std::hex << c.op;
    }
}

TEST_F(M68000, DataGoesThroughTheAddressMap) {
    // MOVE.W D0,$100000 ; MOVE.L $100000,D1 ; MOVE.B $100001,D2
    m68k_fixture_words(START,
                       {0x33C0, 0x0010, 0x0000, 0x2239, 0x0010, 0x0000, 0x1439, 0x0010, 0x0001});
    m68k.r[0] = 0xABCD;
    m68k_write16(0x100002, 0x5678);
    // The moves take 16, 20 and 16 cycles: 40, 24, 4, -12. The budget therefore ends right after
    // the third.
    m68000_run(40);
    EXPECT_EQ(m68k_read16(0x100000), 0xABCDu);
    EXPECT_EQ(m68k.r[1], 0xABCD5678u);
    // Memory is big-endian to the 68000, so the odd address holds the low byte of the word 0xABCD.
    EXPECT_EQ(m68k.r[2] & 0xFF, 0xCDu);
}

}  // namespace
