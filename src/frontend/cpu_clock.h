// The handheld's CPU clock and the timings of its RAM controller.
#pragma once
#include <array>
#include <cstdint>
#include <string>

// The clocks offered in the file browser, in MHz, ended by -1.
constexpr std::array<int, 10> clock_choices{200, 220, 230, 250, 260, 266, 280, 300, 320, -1};

// The RAM controller's settings, each held as the value of its register field.
struct RamTimings {
    uint16_t cas = 0;
    uint16_t trcd = 1;
    uint16_t trc = 5;
    uint16_t tras = 3;
    uint16_t twr = 0;
    uint16_t tmrd = 0;
    uint16_t trfc = 0;
    uint16_t trp = 1;
    uint16_t refresh_period = 459;
};

// Register offsets in the 64 KiB window of the system-on-chip's registers.
constexpr uint32_t REG_RAM_TIMING_1 = 0x3802;
constexpr uint32_t REG_RAM_TIMING_2 = 0x3804;
constexpr uint32_t REG_RAM_REFRESH = 0x3808;
constexpr uint32_t REG_CPU_PLL = 0x0910;

// Reads "cpu_speed.cfg" at path into timings (which start as the defaults);
// 0 when the file does not open.
int read_ram_timings(const std::string& path, RamTimings& timings);
// The PLL register's value for a clock in MHz.
uint16_t pll_value(int mhz);
// Writes the RAM timings from home_dir's "cpu_speed.cfg" and, when mhz > 0,
// programs the PLL for that clock.
void set_cpu_clock(int mhz);
