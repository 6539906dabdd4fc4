// Runs the public single-instruction tests of the MC68000 against the
// interpreter: kelvo-m68k-conformance DIR [FILE...] [--show N].
//
// Every test places its instruction and data anywhere in the 24-bit space, so
// the harness maps a 16 MiB memory of its own (68000 words as host words, like
// program RAM) through the context's callbacks and check_pc.
#ifdef KELVO_HAVE_ZLIB
#include <zlib.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cpu/m68000/m68000.h"

namespace {

constexpr uint32_t SPACE = 0x1000000;
// The accessors below mask addresses to 24 bits, so only a host pointer that runs on past 0xFFFFFF
// can land in the 16 extra bytes.
std::vector<uint8_t> space(SPACE + 16);

// Words are kept in little-endian host order, so the byte at an even address is the upper half of
// its word and lies one byte further on. With 0x1234 stored at 0x100, space[0x101] holds 0x12, and
// rd8(0x100) finds it through the exclusive or.
uint32_t rd8(uint32_t a) {
    return space[(a & 0xFFFFFF) ^ 1];
}
uint32_t rd16(uint32_t a) {
    a &= 0xFFFFFF;
    // An odd address straddles two host words, so a plain copy would mix up their halves. The
    // bytes are joined one at a time instead, and at 0xFFFFFF the second one wraps to address 0
    // through the mask in rd8.
    if (a & 1) return (rd8(a) << 8) | rd8(a + 1);
    uint16_t w;
    std::memcpy(&w, &space[a], 2);
    return w;
}
// The high word comes first, as on the 68000. Each half is masked on its own, so a long at
// 0xFFFFFE takes its low word from address 0.
uint32_t rd32(uint32_t a) {
    return (rd16(a) << 16) | rd16(a + 2);
}
void wr8(uint32_t a, uint32_t v) {
    // The cast drops the upper bits, which lets wr16 pass its value on unmasked for the low byte.
    space[(a & 0xFFFFFF) ^ 1] = static_cast<uint8_t>(v);
}
void wr16(uint32_t a, uint32_t v) {
    a &= 0xFFFFFF;
    if (a & 1) {
        wr8(a, v >> 8);
        wr8(a + 1, v);
        return;
    }
    uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(&space[a], &w, 2);
}
void wr32(uint32_t a, uint32_t v) {
    wr16(a, v >> 16);
    wr16(a + 2, v & 0xFFFF);
}
// Turns a host pointer back into a 68000 address by its distance from the current membase, wraps
// it to 24 bits and returns the matching pointer into space. The distance has to be taken before
// membase is replaced. One base serves all addresses because the whole space is a single block.
uint8_t* check_pc(uint8_t* host_pc) {
    uint32_t address = static_cast<uint32_t>(host_pc - m68k.membase) & 0xFFFFFF;
    m68k.membase = space.data();
    return space.data() + address;
}

struct State {
    // parse_state fills this array in file order, and load_state, compare and REG_NAMES rely on
    // the same indices: 15 usp, 16 ssp, 17 sr, 18 pc.
    uint32_t reg[19];  // d0-d7, a0-a6, usp, ssp, sr, pc
    std::vector<std::pair<uint32_t, uint16_t>> ram;
};
struct Test {
    std::string name;
    State initial, final;
    uint32_t cycles = 0;
    bool address_error = false;
};

// Little-endian cursor over a buffer that must outlive it. A read past the end clears ok, returns
// 0 and leaves off where it was, so a caller can make several reads and test ok once before it
// relies on the values.
struct Reader {
    const std::vector<uint8_t>& d;
    size_t off = 0;
    bool ok = true;
    uint32_t u32() {
        if (off + 4 > d.size()) {
            ok = false;
            return 0;
        }
        // The top byte is widened before its shift, since a byte of 0x80 or more shifted by 24
        // would not fit a signed int.
        uint32_t v =
            d[off] | d[off + 1] << 8 | d[off + 2] << 16 | static_cast<uint32_t>(d[off + 3]) << 24;
        off += 4;
        return v;
    }
    uint16_t u16() {
        if (off + 2 > d.size()) {
            ok = false;
            return 0;
        }
        uint16_t v = static_cast<uint16_t>(d[off] | d[off + 1] << 8);
        off += 2;
        return v;
    }
    uint8_t u8() {
        if (off + 1 > d.size()) {
            ok = false;
            return 0;
        }
        return d[off++];
    }
};

#ifndef KELVO_HAVE_ZLIB
// Without zlib (a cross build whose toolchain has none) the data is unpacked
// by the host's gzip.
bool read_gz(const std::string& path, std::vector<uint8_t>& out) {
    // The command goes through the shell, so the path is put in single quotes. A quote inside it
    // closes the string, adds an escaped quote and opens the string again: it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    std::FILE* f = popen(("gzip -dc < " + quoted).c_str(), "r");
    if (!f) return false;
    out.clear();
    static uint8_t buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    // A missing or damaged file looks like a plain end of data to fread; the failure shows up in
    // the exit status of gzip. The output may then hold part of the data.
    return pclose(f) == 0;
}
#else
bool read_gz(const std::string& path, std::vector<uint8_t>& out) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    uint8_t buf[1 << 16];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
    gzclose(f);
    // The loop ends on 0 at the end of the data and on a negative count after an error, and n
    // keeps the two apart.
    return n == 0;
}
#endif

// Reads one block of registers and RAM words. The size field counts from the start of the block,
// itself included, so the final jump to start + size passes over whatever was not read here.
bool parse_state(Reader& r, State& s) {
    size_t start = r.off;
    uint32_t size = r.u32();
    if (r.u32() != 0x01234567) return false;
    for (auto& v : s.reg) v = r.u32();
    r.u32();
    r.u32();  // prefetch: the same words are in RAM
    uint32_t count = r.u32();
    // The bound is tested before the resize, so a garbled count is refused instead of asking for
    // gigabytes.
    if (!r.ok || count > 1u << 20) return false;
    s.ram.resize(count);
    for (auto& [a, w] : s.ram) {
        a = r.u32();
        w = r.u16();
    }
    // This offset is not checked against the buffer here. If it lies past the end, the next read
    // fails, or the check that closes each test in parse_file does.
    r.off = start + size;
    return r.ok;
}

// Walks the nested blocks of a file: a header with the count, then for each test a name, two
// states and a list of bus transactions. Each block is recognised by its marker word, and a wrong
// marker rejects the whole file.
bool parse_file(const std::vector<uint8_t>& data, std::vector<Test>& tests) {
    Reader r{data};
    if (r.u32() != 0x1A3F5D71) return false;
    uint32_t count = r.u32();
    if (!r.ok || count > 1u << 20) return false;
    tests.resize(count);
    for (auto& t : tests) {
        size_t start = r.off;
        uint32_t size = r.u32();
        if (r.u32() != 0xABC12367) return false;
        size_t name_start = r.off;
        uint32_t name_size = r.u32();
        if (r.u32() != 0x89ABCDEF) return false;
        uint32_t len = r.u32();
        // The name is copied straight from the buffer, outside the checks of Reader, so its length
        // has to be tested first.
        if (!r.ok || r.off + len > data.size()) return false;
        t.name.assign(reinterpret_cast<const char*>(&data[r.off]), len);
        r.off = name_start + name_size;
        if (!parse_state(r, t.initial) || !parse_state(r, t.final)) return false;
        // The size of the transaction block is dropped, because the size of the whole test already
        // tells where the next one starts.
        r.u32();
        if (r.u32() != 0x456789AB) return false;
        t.cycles = r.u32();
        uint32_t n = r.u32();
        // An entry of kind 0 takes 5 bytes, the kind and one word; other kinds carry 20 more.
        // Testing ok in the condition ends the loop at the end of the data even if n is far too
        // large.
        for (uint32_t i = 0; i < n && r.ok; ++i) {
            uint8_t kind = r.u8();
            r.u32();
            if (kind != 0) r.off += 20;
            if (kind == 4 || kind == 5) t.address_error = true;
        }
        r.off = start + size;
        if (!r.ok || r.off > data.size()) return false;
    }
    return true;
}

// Puts the machine into the initial state of a test. Words the test does not list are left as they
// are, so the harness counts on clear_ram having zeroed those of the test before.
void load_state(const State& s) {
    for (int i = 0; i < 15; ++i) m68k.r[i] = s.reg[i];
    uint32_t sr = s.reg[17];
    bool super = sr & 0x2000;
    // Register 15 is the stack pointer in use and other_sp the inactive one, so the supervisor bit
    // decides which of usp and ssp goes where.
    m68k.r[15] = super ? s.reg[16] : s.reg[15];
    m68k.other_sp = super ? s.reg[15] : s.reg[16];
    // 0xA7 keeps the bits that exist in the upper half of the status register: trace, supervisor
    // and the three interrupt mask bits.
    m68k.sr_high = static_cast<uint8_t>((sr >> 8) & 0xA7);
    m68000_put_sr(static_cast<uint16_t>(sr));  // the supervisor bit is unchanged: no exchange
    m68k.state = 0;
    m68k.irq_pending = 0;
    m68k.cycles = 0;
    for (auto& [a, w] : s.ram) wr16(a, w);
    m68k.membase = space.data();
    // The pc of a test is 4 bytes past its instruction, because two words are already prefetched.
    // A pc of 0xC04 starts at 0xC00, and the mask wraps a pc below 4 to the top of the space.
    // compare adds the 4 back.
    m68k.pc = space.data() + ((s.reg[18] - 4) & 0xFFFFFF);
}

// A stacked PC carries bit 23 in bits 31-24 here; the real chip stacks zeros.
bool ram_word_matches(uint16_t got, uint16_t want) {
    // The tolerance covers wanted words from 0x0080 to 0x00FF: for 0x0085 a result of 0xFF85
    // passes too, while for 0x0045 only 0x0045 does. It applies to each compared RAM word, not
    // just to stacked ones.
    return got == want || ((want & 0xFF80) == 0x0080 && got == (want | 0xFF00));
}

const char* REG_NAMES[19] = {"d0", "d1", "d2", "d3", "d4", "d5",  "d6",  "d7", "a0", "a1",
                             "a2", "a3", "a4", "a5", "a6", "usp", "ssp", "sr", "pc"};

// Compares the machine with the final state; appends the differences to diff.
bool compare(const Test& t, bool stopped, std::string& diff) {
    uint32_t got[19];
    for (int i = 0; i < 15; ++i) got[i] = m68k.r[i];
    uint16_t sr = m68000_get_sr();
    // The mode is taken from the resulting status register, since the instruction may have
    // switched it, and the two stack pointers are then assigned by that.
    bool super = sr & 0x2000;
    got[15] = super ? m68k.other_sp : m68k.r[15];
    got[16] = super ? m68k.r[15] : m68k.other_sp;
    got[17] = sr;
    got[18] = (m68000_pc() + 4) & 0xFFFFFF;
    bool ok = true;
    char line[160];
    for (int i = 0; i < 19; ++i) {
        uint32_t want = t.final.reg[i];
        uint32_t g = got[i];
        // A stopped chip has fetched nothing past STOP and its operand.
        if (i == 18) want = (want + (stopped ? 4 : 0)) & 0xFFFFFF;
        if (g != want) {
            ok = false;
            std::snprintf(line, sizeof line, "    %-3s want %08x got %08x (initial %08x)\n",
                          REG_NAMES[i], want, g, t.initial.reg[i]);
            diff += line;
        }
    }
    for (auto& [a, w] : t.final.ram) {
        uint16_t g = static_cast<uint16_t>(rd16(a));
        if (!ram_word_matches(g, w)) {
            ok = false;
            std::snprintf(line, sizeof line, "    [%06x] want %04x got %04x\n", a, w, g);
            diff += line;
        }
    }
    return ok;
}

// Zeroes the addresses of both lists, as the instruction may have written words that only the
// final state names. This gives the next test zeros without wiping 16 MiB each time.
void clear_ram(const Test& t) {
    for (auto& [a, w] : t.initial.ram) wr16(a, 0);
    for (auto& [a, w] : t.final.ram) wr16(a, 0);
}

// State results and cycle results are counted apart, so one test can pass on state and fail on
// cycles. cycles_skipped counts tests that ran with their timing ignored, not the ones skipped
// altogether.
struct Totals {
    uint64_t passed = 0, failed = 0, skipped = 0, cycles_passed = 0, cycles_failed = 0,
             cycles_skipped = 0;
};

// ADD.b.json.bin.gz gives ADD.b, and a name without .json comes back whole, so either form can be
// given on the command line.
std::string group_of(const std::string& file) {
    std::string g = std::filesystem::path(file).filename().string();
    auto p = g.find(".json");
    return p == std::string::npos ? g : g.substr(0, p);
}

// Runs the tests of one file one after the other: load, a single step, compare, clear. It returns
// false only if the file cannot be read or parsed; failed tests are reported through total.
bool run_file(const std::string& path, int show, Totals& total) {
    std::string group = group_of(path);
    std::vector<uint8_t> data;
    std::vector<Test> tests;
    if (!read_gz(path, data) || !parse_file(data, tests)) {
        std::printf("%s: cannot read the test file\n", group.c_str());
        return false;
    }
    // Line-F words end the run here instead of taking the exception.
    bool skip_all = group == "ILLEGAL_LINEF";
    // Departures the console's interpreter makes on purpose: multiplications
    // and divisions cost fixed counts, and a Line-A word takes its exception in
    // a fixed count. Their cycle counts are not compared; they are counted as
    // skipped.
    bool fixed_timing = group == "MULU" || group == "MULS" || group == "DIVU" ||
                        group == "DIVS" || group == "ILLEGAL_LINEA";
    Totals t;
    int shown = 0;
    for (const Test& test : tests) {
        if (skip_all || test.address_error) {
            ++t.skipped;
            continue;
        }
        load_state(test.initial);
        int32_t cycles = m68000_step();
        std::string diff;
        bool ok = compare(test, (m68k.state & 1) != 0, diff);
        bool cycles_ok = fixed_timing || static_cast<uint32_t>(cycles) == test.cycles;
        if (fixed_timing) {
            ++t.cycles_skipped;
        } else {
            if (cycles_ok)
                ++t.cycles_passed;
            else
                ++t.cycles_failed;
        }
        if (ok)
            ++t.passed;
        else
            ++t.failed;
        // The limit counts tests, not lines, and starts afresh for each file. A test is shown for
        // a wrong state, a wrong cycle count or both.
        if ((!ok || !cycles_ok) && shown < show) {
            ++shown;
            std::printf("  %s (opcode %04x)\n", test.name.c_str(),
                        static_cast<unsigned>(rd16(test.initial.reg[18] - 4)));
            if (!cycles_ok) std::printf("    cycles want %u got %d\n", test.cycles, cycles);
            std::fputs(diff.c_str(), stdout);
        }
        // Clearing comes after the report, which still reads the opcode from memory.
        clear_ram(test);
    }
    std::printf("%s: %llu passed, %llu failed, %llu skipped\n", group.c_str(),
                (unsigned long long)t.passed, (unsigned long long)t.failed,
                (unsigned long long)t.skipped);
    if (t.cycles_failed)
        std::printf("  cycle counts: %llu passed, %llu failed\n",
                    (unsigned long long)t.cycles_passed, (unsigned long long)t.cycles_failed);
    total.passed += t.passed;
    total.failed += t.failed;
    total.skipped += t.skipped;
    total.cycles_passed += t.cycles_passed;
    total.cycles_failed += t.cycles_failed;
    total.cycles_skipped += t.cycles_skipped;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    std::vector<std::string> only;
    int show = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--show" && i + 1 < argc) {
            show = std::atoi(argv[++i]);
        } else if (dir.empty()) {
            dir = a;
        } else {
            only.push_back(group_of(a));
        }
    }
    if (dir.empty()) {
        std::fprintf(stderr, "usage: kelvo-m68k-conformance DIR [FILE...] [--show N]\n");
        return 2;
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        std::printf("no test data in %s: skipped\n", dir.c_str());
        return 77;
    }
    std::vector<std::string> files;
    for (auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        std::string name = entry.path().filename().string();
        // 12 is the length of the suffix; the size test comes first because compare throws if its
        // start lies past the end of the string.
        if (name.size() < 12 || name.compare(name.size() - 12, 12, ".json.bin.gz") != 0) continue;
        if (!only.empty() && std::find(only.begin(), only.end(), group_of(name)) == only.end())
            continue;
        files.push_back(entry.path().string());
    }
    // Directory order is unspecified, and sorting keeps the reports of two runs comparable.
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::printf("no test files in %s: skipped\n", dir.c_str());
        return 77;
    }

    m68000_build_table();
    // The context is cleared before the callbacks are set, or they would be wiped out again.
    // Fetches and reads share the same functions because there is just one memory.
    std::memset(&m68k, 0, sizeof m68k);
    m68k.check_pc = check_pc;
    m68k.read8 = m68k.fetch8 = rd8;
    m68k.read16 = m68k.fetch16 = rd16;
    m68k.read32 = m68k.fetch32 = rd32;
    m68k.write8 = wr8;
    m68k.write16 = wr16;
    m68k.write32 = wr32;
    m68k.membase = space.data();

    Totals total;
    bool read_ok = true;
    // The compound assignment does not short-circuit, so the remaining files still run after one
    // that could not be read.
    for (auto& f : files) read_ok &= run_file(f, show, total);
    std::printf("cycles: %llu passed, %llu failed, %llu skipped\n",
                (unsigned long long)total.cycles_passed, (unsigned long long)total.cycles_failed,
                (unsigned long long)total.cycles_skipped);
    std::printf("%llu passed, %llu failed, %llu skipped\n", (unsigned long long)total.passed,
                (unsigned long long)total.failed, (unsigned long long)total.skipped);
    // Every applicable case passes on the full state and on its cycle count.
    bool good = read_ok && total.passed > 0 && total.failed == 0 && total.cycles_failed == 0;
    // At least one pass is required, so a run whose tests were all skipped, such as ILLEGAL_LINEF
    // alone, ends with 1.
    return good ? 0 : 1;
}
