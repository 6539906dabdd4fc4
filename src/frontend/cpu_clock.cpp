#include "frontend/cpu_clock.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "common/helpers.h"
#include "common/paths.h"
#include "platform/platform.h"

namespace {

constexpr size_t LINE_MAX = 254;  // characters of a line that count

enum class Field { Cas, Trcd, Trc, Tras, Twr, Tmrd, Trfc, Trp, Refresh };

struct Key {
    std::string_view name;
    Field field;
};

// In this order, so that "tRCD" is recognised before "tRC".
constexpr std::array<Key, 9> keys{{
    {"CAS", Field::Cas},
    {"tRCD", Field::Trcd},
    {"tRC", Field::Trc},
    {"tRAS", Field::Tras},
    {"tWR", Field::Twr},
    {"tMRD", Field::Tmrd},
    {"tRFC", Field::Trfc},
    {"tRP", Field::Trp},
    {"Refresh-Period", Field::Refresh},
}};

const Key* match_key(std::string_view line) {
    for (const Key& k : keys)
        if (starts_with_nocase(line, k.name)) return &k;
    return nullptr;
}

void store(RamTimings& t, Field field, long number) {
    // Unsigned, so that the smallest number a line can hold still wraps cleanly.
    const unsigned long less_one = static_cast<unsigned long>(number) - 1;
    const auto nibble = static_cast<uint16_t>(less_one & 0xF);
    switch (field) {
        case Field::Cas:
            t.cas = number == 3 ? 1 : 0;
            break;
        case Field::Trcd:
            t.trcd = nibble;
            break;
        case Field::Trc:
            t.trc = nibble;
            break;
        case Field::Tras:
            t.tras = nibble;
            break;
        case Field::Twr:
            t.twr = nibble;
            break;
        case Field::Tmrd:
            t.tmrd = nibble;
            break;
        case Field::Trfc:
            t.trfc = nibble;
            break;
        case Field::Trp:
            t.trp = nibble;
            break;
        case Field::Refresh:
            t.refresh_period = static_cast<uint16_t>(less_one & 0xFFFF);
            break;
    }
}

// Reads one whole line; a line longer than LINE_MAX keeps only its first
// LINE_MAX characters, so that a long line still counts as one line and the
// key/value alternation is kept. false at the end of the file.
bool read_line(FILE* f, std::string& line) {
    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (line.size() < LINE_MAX) line.push_back(static_cast<char>(c));
    }
    return any;
}

}  // namespace

int read_ram_timings(const std::string& path, RamTimings& timings) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return 0;
    std::printf("Reading cpu_speed.cfg file...\n");
    std::string key_line, value_line;
    while (read_line(f, key_line)) {
        if (!read_line(f, value_line)) break;
        const Key* key = match_key(key_line);
        if (!key) continue;  // an unknown key line drops its value line
        store(timings, key->field, std::strtol(value_line.c_str(), nullptr, 10));
    }
    std::fclose(f);
    return 1;
}

uint16_t pll_value(int mhz) {
    const int n = static_cast<int>(mhz * 0.40690104166666669 + 0.5);  // mhz / 2.4576
    const int m = std::clamp(n - 8, 0, 255);
    return static_cast<uint16_t>((m << 8) | 4);
}

void set_cpu_clock(int mhz) {
    if (!platform_regs_map()) return;  // no register window: the clock stays as it is
    RamTimings t;
    read_ram_timings(home_dir + "cpu_speed.cfg", t);
    platform_regs_write16(REG_RAM_TIMING_1, static_cast<uint16_t>((t.tmrd << 12) | (t.trfc << 8) |
                                                                  (t.trp << 4) | t.trcd));
    const uint16_t old = platform_regs_read16(REG_RAM_TIMING_2);
    platform_regs_write16(REG_RAM_TIMING_2,
                          static_cast<uint16_t>((old & 0xE000) | (t.cas << 12) | (t.trc << 8) |
                                                (t.tras << 4) | t.twr));
    platform_regs_write16(REG_RAM_REFRESH, t.refresh_period);
    if (mhz > 0) platform_regs_write16(REG_CPU_PLL, pll_value(mhz));
    platform_regs_unmap();
}
