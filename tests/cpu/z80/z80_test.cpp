// The Z80 as the console uses it: the latches, the ports, the interrupt rules of
// this system and the run budget. Instruction semantics are checked by the
// conformance runs (single-step data and the exercisers).
#include "cpu/z80/z80.h"
#include "memmap/sound_cpu.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <vector>

#include "common/memory.h"

namespace {

class Z80Test : public ::testing::Test {
protected:
    void SetUp() override {
        memory_clear();
        z80_reset();
        sound_latches.command = 0;
        sound_latches.reply = 0;
        sound_latches.command_pending = 0;
    }

    void poke(uint16_t address, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) ram[address++] = b;
    }
    uint16_t pc() const { return z80_get_pc(); }
    bool halted() const { return (z80_context.int_flags & Z80_HALTED) != 0; }

    uint8_t* const ram = mem.z80_ram;
};

TEST_F(Z80Test, ResetState) {
    ram[0] = 0x76;
    z80_context.BC.w = 0x1234;
    z80_reset();
    const Z80Context& z = z80_context;
    EXPECT_EQ(z.A, 0u);
    EXPECT_EQ(z.F, 0x40u);
    EXPECT_EQ(z.F2, 0x40u);
    EXPECT_EQ(z.BC.w, 0u);
    EXPECT_EQ(z.int_mode, 1);
    EXPECT_EQ(z.int_flags, 0);
    EXPECT_EQ(z80_get_pc(), 0);
    EXPECT_EQ(z80_get_sp(), 0xFFFF);
    EXPECT_EQ(z.port_in, &z80_port_in);
    EXPECT_EQ(z.port_out, &z80_port_out);
    EXPECT_EQ(z.irq_ack, nullptr);
}

// The 68000 writes a command; the NMI handler reads it on port 0, which clears the
// pending flag the 68000 sees in bit 15.
TEST_F(Z80Test, CommandLatchSeenFromBothSides) {
    poke(0x0000, {0x31, 0x00, 0xF0, 0x76});  // LD SP,0xF000; HALT
    poke(0x0066, {0x3E, 0x99,                // LD A,0x99 (the port's high byte)
                  0xDB, 0x00,                // IN A,(0x00)
                  0x32, 0x00, 0x80,          // LD (0x8000),A
                  0x76});                    // HALT
    z80_run(277);
    ASSERT_TRUE(halted());
    EXPECT_EQ(sound_latches.command_pending, 0);

    sound_command_write(0x21);
    EXPECT_EQ(sound_latches.command, 0x21);
    EXPECT_EQ(sound_latches.command_pending, 1);
    EXPECT_EQ(z80_context.irq_request & Z80_IRQ_NMI, Z80_IRQ_NMI);

    z80_run(277);
    EXPECT_EQ(z80_context.A, 0x21u);
    EXPECT_EQ(ram[0x8000], 0x21);
    EXPECT_EQ(sound_latches.command_pending, 0);
    EXPECT_EQ(z80_context.irq_request & Z80_IRQ_NMI, 0);
}

TEST_F(Z80Test, ReplyLatch) {
    poke(0x0000, {0x3E, 0x80, 0xD3, 0x0C, 0x76});  // LD A,0x80; OUT (0x0C),A; HALT
    z80_run(277);
    EXPECT_EQ(sound_latches.reply, 0x80);
    EXPECT_EQ(sound_latches.command_pending, 0);
}

TEST_F(Z80Test, PortDecoding) {
    sound_latches.command = 0x5A;
    // Only the low byte of the port number counts; unmapped ports read 0.
    for (uint16_t port : {0x0007, 0x000C, 0x0001, 0x0008, 0x00FF, 0x1207, 0xFF0C})
        EXPECT_EQ(z80_port_in(port), 0) << std::hex << port;
    sound_latches.command_pending = 1;
    EXPECT_EQ(z80_port_in(0x3400), 0x5A);
    EXPECT_EQ(sound_latches.command_pending, 0);
    z80_port_out(0x770C, 0x42);
    EXPECT_EQ(sound_latches.reply, 0x42);
    z80_port_out(0x0000, 0x13);  // port 0 has no output
    z80_port_out(0x000D, 0x13);
    EXPECT_EQ(sound_latches.reply, 0x42);
    EXPECT_EQ(sound_latches.command, 0x5A);
}

TEST_F(Z80Test, InFromPorts7AndCReadZero) {
    poke(0x0000, {0x3E, 0xFF, 0xDB, 0x07, 0x47,  // LD A,0xFF; IN A,(0x07); LD B,A
                  0x3E, 0xFF, 0xDB, 0x0C, 0x4F,  // LD A,0xFF; IN A,(0x0C); LD C,A
                  0x0E, 0x07, 0xED, 0x50,        // LD C,0x07; IN D,(C)
                  0x76});
    z80_context.BC.w = 0;
    z80_context.DE.w = 0xFFFF;
    z80_run(277);
    EXPECT_EQ(z80_context.BC.b.h, 0);
    EXPECT_EQ(z80_context.DE.b.h, 0);
    EXPECT_EQ(z80_context.F & 0x40, 0x40u);  // IN r,(C) sets Z for the zero
}

TEST_F(Z80Test, NmiOutOfHalt) {
    poke(0x0000, {0x31, 0x00, 0xF0,          // LD SP,0xF000
                  0xFB,                      // EI
                  0x76,                      // HALT
                  0x3E, 0x55,                // LD A,0x55
                  0x76});                    // HALT
    poke(0x0066, {0x06, 0x77, 0xED, 0x45});  // LD B,0x77; RETN
    z80_run(277);
    ASSERT_TRUE(halted());
    EXPECT_EQ(pc(), 0x0004);
    z80_run(277);  // the HALT ends every run until an interrupt comes
    EXPECT_EQ(pc(), 0x0004);

    z80_nmi();
    z80_run(277);
    EXPECT_EQ(z80_context.BC.b.h, 0x77);
    EXPECT_EQ(z80_context.A, 0x55u);
    EXPECT_EQ(ram[0xEFFE] | ram[0xEFFF] << 8, 0x0005);  // returned after the HALT
    EXPECT_EQ(pc(), 0x0007);
    EXPECT_TRUE(halted());
    EXPECT_EQ(z80_context.int_flags & (Z80_IFF1 | Z80_IFF2), Z80_IFF1 | Z80_IFF2);
}

// With interrupts disabled, the asserted chip interrupt is taken right after EI,
// before the next instruction; the line stays asserted until the chip lowers it.
TEST_F(Z80Test, EiTakesPendingInterruptAtOnce) {
    poke(0x0000, {0xF3,              // DI
                  0x31, 0x00, 0xF0,  // LD SP,0xF000
                  0xED, 0x56,        // IM 1
                  0x3E, 0x00,        // LD A,0x00
                  0xFB,              // EI
                  0x3E, 0x01,        // LD A,0x01
                  0x76});
    poke(0x0038, {0x47, 0x76});  // LD B,A; HALT
    z80_context.BC.w = 0xFF00;
    ym2610_irq(1);
    z80_run(277);
    EXPECT_EQ(z80_context.BC.b.h, 0x00);  // A was still 0 in the handler
    EXPECT_EQ(ram[0xEFFE] | ram[0xEFFF] << 8, 0x0009);
    EXPECT_EQ(pc(), 0x0039);
    EXPECT_EQ(z80_context.int_flags & (Z80_IFF1 | Z80_IFF2), 0);
    EXPECT_EQ(z80_context.irq_request & Z80_IRQ_LINE, Z80_IRQ_LINE);
    // DI 4, LD SP 10, IM 8, LD A 7, EI 8 (it found interrupts off), LD B,A 4, HALT 4
    EXPECT_EQ(z80_context.left, 277 - 45);
    ym2610_irq(0);
    EXPECT_EQ(z80_context.irq_request & Z80_IRQ_LINE, 0);
}

// Taking the interrupt does not lower the line: a handler that enables interrupts
// again before the chip has lowered it is interrupted at once.
TEST_F(Z80Test, LineStaysAssertedUntilTheChipLowersIt) {
    poke(0x0000, {0x31, 0x00, 0xF0,  // LD SP,0xF000
                  0xED, 0x56,        // IM 1
                  0xFB,              // EI
                  0x18, 0xFE});      // JR $
    poke(0x0038, {0x04,              // INC B
                  0xFB,              // EI
                  0xED, 0x4D});      // RETI
    z80_context.BC.w = 0;
    z80_run(277);
    ASSERT_EQ(pc(), 0x0006);
    ym2610_irq(1);
    z80_run(30);  // taken at the start and again at each EI: 30, 26-8, 14-8, 2-8
    EXPECT_EQ(z80_context.BC.b.h, 3);
    EXPECT_EQ(z80_get_sp(), 0xF000 - 8);
    ym2610_irq(0);
    z80_run(277);  // one more pass through the handler, then the RETIs unwind
    EXPECT_EQ(z80_context.BC.b.h, 4);
    EXPECT_EQ(z80_get_sp(), 0xF000);
    EXPECT_EQ(pc(), 0x0006);
}

TEST_F(Z80Test, InterruptTakenAtRunStart) {
    poke(0x0000, {0x31, 0x00, 0xF0, 0xFB, 0x00, 0x00, 0x18, 0xFC});  // ...; EI; NOP; NOP; JR -4
    poke(0x0038, {0x76});
    z80_run(100);
    EXPECT_NE(pc(), 0x0038);
    ym2610_irq(1);
    uint16_t back = pc();
    EXPECT_TRUE(back >= 4 && back <= 6) << back;
    z80_run(0);  // taken at the start of the run, before any instruction
    EXPECT_EQ(pc(), 0x0038);
    EXPECT_TRUE(halted());
    EXPECT_EQ(ram[0xEFFE] | ram[0xEFFF] << 8, back);
}

TEST_F(Z80Test, Mode2VectorAndHaltResume) {
    poke(0x0000, {0x31, 0x00, 0xF0,        // LD SP,0xF000
                  0x3E, 0x80, 0xED, 0x47,  // LD A,0x80; LD I,A
                  0xED, 0x5E,              // IM 2
                  0xFB, 0x76});            // EI; HALT
    poke(0x8000, {0x34, 0x12});
    poke(0x1234, {0x76});
    z80_run(277);
    ASSERT_EQ(pc(), 0x000A);
    ym2610_irq(1);
    z80_run(277);
    EXPECT_EQ(pc(), 0x1234);
    EXPECT_EQ(ram[0xEFFE] | ram[0xEFFF] << 8, 0x000B);
}

TEST_F(Z80Test, BudgetRule) {
    // Runs while the budget is 0 or more; nothing is carried to the next run.
    z80_run(10);  // NOPs: 10, 6, 2, -2
    EXPECT_EQ(pc(), 3);
    EXPECT_EQ(z80_context.left, -2);
    z80_run(0);
    EXPECT_EQ(pc(), 4);
    z80_run(3);
    EXPECT_EQ(pc(), 5);
    z80_run(4);
    EXPECT_EQ(pc(), 7);
}

TEST_F(Z80Test, SixteenBitAccessWrapsAtFFFF) {
    ram[0xFFFF] = 0x34;
    ram[0x0000] = 0x12;
    EXPECT_EQ(z80_ram_read16(0xFFFF), 0x1234);
    poke(0x0100, {0x2A, 0xFF, 0xFF,        // LD HL,(0xFFFF)
                  0xED, 0x43, 0xFF, 0xFF,  // LD (0xFFFF),BC
                  0x76});
    z80_set_pc(0x0100);
    z80_context.BC.w = 0xBEEF;
    z80_run(277);
    EXPECT_EQ(z80_context.HL.w, 0x1234u);
    EXPECT_EQ(ram[0xFFFF], 0xEF);
    EXPECT_EQ(ram[0x0000], 0xBE);
}

TEST_F(Z80Test, PcAndSpWrap) {
    poke(0xFFFF, {0x3E});              // LD A,n with its operand at 0x0000
    poke(0x0000, {0x5A, 0xE1, 0x76});  // POP HL; HALT
    z80_set_pc(0xFFFF);
    z80_set_sp(0xFFFF);  // POP reads 0xFFFF and 0x0000
    z80_run(277);
    EXPECT_EQ(z80_context.A, 0x5Au);
    EXPECT_EQ(z80_context.HL.w, 0x5A3Eu);
    EXPECT_EQ(z80_get_sp(), 0x0001);
    EXPECT_EQ(pc(), 0x0002);
}

}  // namespace
