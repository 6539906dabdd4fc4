// The CPU clock and RAM timings, read back from the host's register window.
#include "frontend/cpu_clock.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "machine/startup.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

namespace {

class CpuClock : public ::testing::Test {
protected:
    TempDir home;
    std::string saved_home;
    void SetUp() override {
        saved_home = home_dir;
        home_dir = home.str();
    }
    void TearDown() override { home_dir = saved_home; }
    void write_config(const std::string& text) { write_text(home.path / "cpu_speed.cfg", text); }
};

TEST_F(CpuClock, PllValuesOfTheClockChoicesAndTheLimits) {
    struct Case {
        int mhz;
        uint16_t value;
    };
    const Case cases[] = {{200, 0x4904}, {220, 0x5204}, {230, 0x5604}, {250, 0x5E04},
                          {260, 0x6204}, {266, 0x6404}, {280, 0x6A04}, {300, 0x7204},
                          {320, 0x7A04}, {700, 0xFF04}, {10, 0x0004}};
    for (const Case& c : cases) {
        platform_regs_write16(REG_CPU_PLL, 0);
        set_cpu_clock(c.mhz);
        EXPECT_EQ(platform_regs_read16(REG_CPU_PLL), c.value) << c.mhz << " MHz";
    }
}

TEST_F(CpuClock, ZeroLeavesThePllAloneAndStillSetsTheRam) {
    platform_regs_write16(REG_CPU_PLL, 0xABCD);
    platform_regs_write16(REG_RAM_TIMING_1, 0);
    platform_regs_write16(REG_RAM_REFRESH, 0);
    set_cpu_clock(0);
    EXPECT_EQ(platform_regs_read16(REG_CPU_PLL), 0xABCD);
    EXPECT_EQ(platform_regs_read16(REG_RAM_TIMING_1), 0x0011);
    EXPECT_EQ(platform_regs_read16(REG_RAM_REFRESH), 459);
}

TEST_F(CpuClock, RamTimingsFromTheFile) {
    struct Case {
        std::optional<std::string> file;  // none: no file
        uint16_t old_second;
        uint16_t first, second, refresh;
    };
    const Case cases[] = {
        {std::nullopt, 0xFFFF, 0x0011, 0xE530, 459},  // the defaults; the top three bits kept
        {std::nullopt, 0x1FFF, 0x0011, 0x0530, 459},
        {"tRCD\n3\n", 0, 0x0012, 0x0530, 459},
        {"tRC\n7\n", 0, 0x0011, 0x0630, 459},
        {"CAS\n3\n", 0, 0x0011, 0x1530, 459},
        {"CAS\n2\n", 0xFFFF, 0x0011, 0xE530, 459},  // bit 12 cleared
        {"refresh-period\n400\n", 0, 0x0011, 0x0530, 399},
        // A comment is a key line: the next line is its value and is dropped.
        {"# my timings\ntRCD\ntRP\n4\n", 0, 0x0031, 0x0530, 459},
        // Text after the key is ignored; the value may have blanks and a sign.
        {"TRCD fastest\n  5 cycles\ntwr\n+2\n", 0, 0x0014, 0x0531, 459},
        {"tMRD\n2\ntRFC\n9\ntRAS\n6\n", 0, 0x1811, 0x0550, 459},
        // No number: 0 - 1, cut to the field; CAS then 0.
        {"tWR\nnone\nRefresh-Period\n\nCAS\nx\n", 0, 0x0011, 0x053F, 0xFFFF},
        // A long line is still one line: the alternation holds.
        {(std::string("tMRD") + std::string(300, 'x') + "\n3\ntRP\n3\n"), 0, 0x2021, 0x0530, 459},
        // A key line without its value line stores nothing.
        {"tRCD\n", 0, 0x0011, 0x0530, 459},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.value_or("(no file)"));
        std::filesystem::remove(home.path / "cpu_speed.cfg");
        if (c.file) write_config(*c.file);
        platform_regs_write16(REG_RAM_TIMING_2, c.old_second);
        testing::internal::CaptureStdout();
        set_cpu_clock(230);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, c.file ? "Reading cpu_speed.cfg file...\n" : "");
        EXPECT_EQ(platform_regs_read16(REG_RAM_TIMING_1), c.first);
        EXPECT_EQ(platform_regs_read16(REG_RAM_TIMING_2), c.second);
        EXPECT_EQ(platform_regs_read16(REG_RAM_REFRESH), c.refresh);
        EXPECT_EQ(platform_regs_read16(REG_CPU_PLL), 0x5604);
    }
}

}  // namespace
