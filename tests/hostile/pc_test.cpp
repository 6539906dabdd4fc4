// Hostile 68000 programs: every way of loading the program counter keeps it
// inside a code buffer and even, and the error line a wild jump prints does
// not flood the output.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "common/limited_print.h"
#include "common/memory.h"
#include "cpu/m68000/m68000.h"
#include "machine/main_cpu.h"
#include "memmap/address_map.h"
#include "platform/platform.h"
#include "support/m68k_fixture.h"

namespace {

constexpr uint32_t STACK = 0x10000;

// The next opcode word lies in program RAM or the BIOS image (an instruction
// at the last word may have taken its extension words from the guard after
// it) and is even.
::testing::AssertionResult pc_inside() {
    const uint8_t* pc = m68k.pc;
    auto inside = [pc](const uint8_t* start, size_t size) {
        return pc >= start && pc + 2 <= start + size + FETCH_GUARD;
    };
    if (!inside(mem.prg_ram, PRG_RAM_SIZE) && !inside(mem.bios_rom, BIOS_ROM_SIZE))
        return ::testing::AssertionFailure() << "pc outside the code buffers";
    if ((m68k.pc - m68k.membase) & 1)
        return ::testing::AssertionFailure() << "odd pc " << std::hex << m68000_pc();
    return ::testing::AssertionSuccess();
}

class HostilePc : public ::testing::Test {
protected:
    void SetUp() override {
        m68k_fixture_memory();
        m68k_write32(0, STACK);
        m68k_write32(4, 0x1000);
        m68000_reset();
        platform_set_time_source([] { return 1000u; });  // one frozen second
    }
    void TearDown() override { platform_set_time_source(nullptr); }
};

struct PcCase {
    const char* name;
    uint32_t at;  // where the code is and where the PC starts
    std::initializer_list<uint16_t> code;
    uint32_t d0;
    uint32_t expected_pc;  // after the first instruction
    const char* output;    // the error line it prints, if any
};

TEST_F(HostilePc, EveryLoadOfThePcStaysInsideItsBufferAndEven) {
    const PcCase cases[] = {
        {"BRA.W -0x8000 at 0x100", 0x100, {0x6000, 0x8000}, 0, 0x1F8102, "error!! PC=ff8102\n"},
        {"DBF backwards from 0x100", 0x100, {0x51C8, 0x8000}, 5, 0x1F8102, "error!! PC=ff8102\n"},
        {"BRA.S forward from the last word", 0x1FFFFE, {0x607E}, 0, 0x7E, "error!! PC=20007e\n"},
        {"BSR.W forward from the last words",
         0x1FFFFC,
         {0x6100, 0x7FF0},
         0,
         0x7FEE,
         "error!! PC=207fee\n"},
        {"BEQ.W backwards out of the BIOS",
         0xC00010,
         {0x6700, 0x8000},
         0,
         0xC78012,
         "error!! PC=bf8012\n"},
        {"BRA.S with an odd displacement", 0x1000, {0x6003}, 0, 0x1004, ""},
        {"BRA.W with an odd displacement", 0x1000, {0x6000, 0x0011}, 0, 0x1012, ""},
        {"JMP to an odd address", 0x1000, {0x4EF9, 0x0000, 0x3001}, 0, 0x3000, ""},
        {"JMP to the end of program RAM", 0x1000, {0x4EF9, 0x001F, 0xFFFF}, 0, 0x1FFFFE, ""},
        // MOVE.L #imm,abs.L takes its four extension words from the guard.
        {"a ten-byte instruction at the last word", 0x1FFFFE, {0x23FC}, 0, 0x200008, ""},
    };
    for (const PcCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        m68k_fixture_words(c.at, c.code);
        m68k.r[0] = c.d0;
        m68000_set_reg(16, c.at);
        // The flag that makes BEQ taken.
        m68k.flag_z = 0;
        testing::internal::CaptureStdout();
        m68000_step();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
        EXPECT_EQ(m68000_pc(), c.expected_pc);
        EXPECT_TRUE(pc_inside());
        // Whatever follows stays inside too.
        testing::internal::CaptureStdout();
        for (int i = 0; i < 2000; ++i) {
            m68000_step();
            ASSERT_TRUE(pc_inside()) << "step " << i;
        }
        testing::internal::GetCapturedStdout();
    }
}

TEST_F(HostilePc, OddReturnAddressesAndVectorsAreMadeEven) {
    // RTS to 0x2001, RTE to 0x2003, TRAP #0 through the vector 0x2005.
    m68k_write32(STACK - 4, 0x2001);
    m68000_set_reg(15, STACK - 4);
    m68k_fixture_words(0x1000, {0x4E75});
    m68000_set_reg(16, 0x1000);
    m68000_step();
    EXPECT_EQ(m68000_pc(), 0x2000u);

    m68k_write16(STACK - 6, 0x2700);
    m68k_write32(STACK - 4, 0x2003);
    m68000_set_reg(15, STACK - 6);
    m68k_fixture_words(0x1000, {0x4E73});
    m68000_set_reg(16, 0x1000);
    m68000_step();
    EXPECT_EQ(m68000_pc(), 0x2002u);

    m68k_write32(32 * 4, 0x2005);
    m68k_fixture_words(0x1000, {0x4E40});
    m68000_set_reg(16, 0x1000);
    m68000_step();
    EXPECT_EQ(m68000_pc(), 0x2004u);
    EXPECT_TRUE(pc_inside());
}

TEST_F(HostilePc, AWildJumpOnEveryInstructionPrintsOneLineAndACount) {
    // At 0: JMP $400000, which lands back at 0 in program RAM, for ever.
    m68k_fixture_words(0, {0x4EF9, 0x0040, 0x0000});
    m68000_set_reg(16, 0);
    testing::internal::CaptureStdout();
    for (int line = 0; line < 264 * 10; ++line) main_cpu_run(757);
    main_cpu_flush_errors();
    const std::string out = testing::internal::GetCapturedStdout();
    // 10 frames of 12-cycle jumps, one line for all of them.
    const std::string first = "error!! PC=400000\n";
    ASSERT_EQ(out.substr(0, first.size()), first);
    unsigned repeated = 0;
    ASSERT_EQ(
        std::sscanf(out.c_str() + first.size(), "last message repeated %u times\n", &repeated), 1)
        << out;
    EXPECT_GT(repeated, 160000u);
    EXPECT_EQ(out.find('\n', first.size()) + 1, out.size()) << out;
}

TEST(LimitedPrint, CountsRepeatsAndHoldsBackFloodsOfDifferentLines) {
    LimitedLines lines;
    testing::internal::CaptureStdout();
    uint32_t now = 5000000;
    limited_print(lines, "a\n", now);
    limited_print(lines, "a\n", now);
    limited_print(lines, "a\n", now);
    limited_print(lines, "b\n", now);
    // A flood of different lines within the same second.
    for (int i = 0; i < 100; ++i) {
        char line[16];
        std::snprintf(line, sizeof line, "x%d\n", i);
        limited_print(lines, line, now + 10 * static_cast<uint32_t>(i));
    }
    // A second later the next line is printed, after the counts.
    limited_print(lines, "c\n", now + 1000000);
    limited_print(lines, "c\n", now + 1000001);
    limited_flush(lines);
    std::string expected = "a\nlast message repeated 2 times\nb\n";
    for (int i = 0; i < 18; ++i) expected += "x" + std::to_string(i) + "\n";
    expected += "82 more error lines not shown\nc\nlast message repeated 1 times\n";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
}

}  // namespace
