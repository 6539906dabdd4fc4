// kelvo-z80-conformance: runs the Z80 interpreter against single-instruction test
// files (gzip-compressed JSON, one array of tests per opcode) and reports, per file
// and in total, the documented state and the full state separately.
#ifdef KELVO_HAVE_ZLIB
#include <zlib.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cpu/z80/z80.h"
#include "common/memory.h"

namespace {

// Each test goes through one path: run_file unpacks a file with read_gz, Parser turns the text
// into a Json tree, load_state puts the "initial" record into z80_context and the Z80's RAM,
// z80_run executes, and compare checks the result against "final". The tests share z80_context,
// the RAM and the port queues (reads, read_next, writes). So the queues must be reset and filled
// before a run, and the RAM cleared only after compare has read it. Results collect in a Counts
// per file, are added to the total, and main derives the exit status from that total.
const char* const HELP =
    "usage: kelvo-z80-conformance [-v] [--callbacks] [--min-full PCT] DIR [FILE...]\n"
    "\n"
    "Runs every *.json.gz in DIR (or the FILEs named, with or without .json.gz) and\n"
    "prints one line per file: tests passed on the documented state (registers,\n"
    "documented flags, RAM, T-states, port writes) and on the full state (also the\n"
    "X/Y flags, R, WZ and Q). It ends with the two totals.\n"
    "\n"
    "  -v            print the first differences of each failing test\n"
    "  --callbacks   serve memory through the memory callbacks instead of plain RAM\n"
    "  --min-full P  exit status 0 when no documented test fails and at least P per\n"
    "                cent pass on the full state (default 100)\n"
    "\n"
    "Skipped, as this system departs there from the chip on purpose:\n"
    "  76, dd 76, fd 76   HALT ends the run and leaves the PC on the HALT\n"
    "  fb, dd fb, fd fb   EI finding interrupts disabled tests them at once and\n"
    "                     costs 8 T-states (tests starting with IFF1 clear)\n";

// ---------------------------------------------------------------------------
// A small JSON reader: enough for the test files (objects, arrays, integers,
// strings, null).

// A named record rather than std::pair: clang with libstdc++ refuses a pair
// of the still incomplete Json inside Json.
struct JsonField;

// One node of the parsed tree. Only the member matching kind is meaningful; true and false are
// stored as Number 1 and 0, and null leaves the node as constructed.
struct Json {
    enum Kind { Null, Number, String, Array, Object } kind = Null;
    long long number = 0;
    std::string text;
    std::vector<Json> items;
    std::vector<JsonField> fields;

    const Json* get(const char* key) const;
    long long num(const char* key) const;
};

struct JsonField {
    std::string first;
    Json second;
    JsonField(std::string key, Json value) : first(std::move(key)), second(std::move(value)) {}
};

// Linear search in file order, so the first of two equal keys wins. A node that is not an object
// has no fields and gives nullptr. The pointer refers into the tree and is valid only while the
// tree is alive and unchanged.
const Json* Json::get(const char* key) const {
    for (const auto& f : fields)
        if (f.first == key) return &f.second;
    return nullptr;
}
// A missing key and a value that is not a number both read as 0, so a register that a test leaves
// out is loaded and compared as 0.
long long Json::num(const char* key) const {
    const Json* v = get(key);
    return v && v->kind == Number ? v->number : 0;
}

// Recursive descent over the bytes from p up to end; no terminating NUL is needed, but the text
// must outlive the parser. Each method leaves p just past what it consumed, and a false result is
// passed straight up to the caller.
struct Parser {
    const char* p;
    const char* end;
    bool ok = true;

    void ws() {
        while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) p++;
    }
    // Returns false so that callers can record the error and leave in one statement.
    bool fail() {
        ok = false;
        return false;
    }
    bool string(std::string& out) {
        if (p >= end || *p != '"') return fail();
        p++;
        while (p < end && *p != '"') {
            if (*p == '\\') {
                if (++p >= end) return fail();
                switch (*p) {
                    case 'n':
                        out += '\n';
                        break;
                    case 't':
                        out += '\t';
                        break;
                    case 'u':  // not used by the data; kept as text
                        out += "\\u";
                        break;
                    // Covers the escaped quote, backslash and slash, which stand for themselves.
                    default:
                        out += *p;
                        break;
                }
                p++;
            } else {
                out += *p++;
            }
        }
        // The text ended before the closing quote.
        if (p >= end) return fail();
        p++;
        return true;
    }
    bool value(Json& v, int depth) {
        // Bounds the recursion, and so the stack used, on deeply nested input. The root has depth
        // 0.
        if (depth > 64) return fail();
        ws();
        if (p >= end) return fail();
        char c = *p;
        if (c == '{') {
            v.kind = Json::Object;
            p++;
            ws();
            // The empty object is handled here because the loop below demands a key each time
            // round; for the same reason a comma before the closing brace is an error.
            if (p < end && *p == '}') {
                p++;
                return true;
            }
            for (;;) {
                ws();
                std::string key;
                if (!string(key)) return false;
                ws();
                if (p >= end || *p != ':') return fail();
                p++;
                // The field is appended as Null and then parsed in place, which saves copying a
                // finished subtree. The reference stays valid because the recursion adds only to
                // containers inside the new value, not to v.fields.
                v.fields.emplace_back(std::move(key), Json{});
                if (!value(v.fields.back().second, depth + 1)) return false;
                ws();
                if (p < end && *p == ',') {
                    p++;
                    continue;
                }
                if (p < end && *p == '}') {
                    p++;
                    return true;
                }
                return fail();
            }
        }
        if (c == '[') {
            v.kind = Json::Array;
            p++;
            ws();
            // As with objects, the loop needs a value after each comma, so [] is accepted here
            // while [1,] fails.
            if (p < end && *p == ']') {
                p++;
                return true;
            }
            for (;;) {
                v.items.emplace_back();
                if (!value(v.items.back(), depth + 1)) return false;
                ws();
                if (p < end && *p == ',') {
                    p++;
                    continue;
                }
                if (p < end && *p == ']') {
                    p++;
                    return true;
                }
                return fail();
            }
        }
        if (c == '"') {
            v.kind = Json::String;
            return string(v.text);
        }
        // The length is tested first so that strncmp stays inside the buffer.
        if (c == 'n' && end - p >= 4 && std::strncmp(p, "null", 4) == 0) {
            p += 4;
            return true;
        }
        // Integers only. In an array, 1.5 is read as 1, and the '.' left over is then neither a
        // comma nor a bracket, so the parse fails.
        if (c == '-' || (c >= '0' && c <= '9')) {
            v.kind = Json::Number;
            bool neg = c == '-';
            if (neg) p++;
            long long n = 0;
            while (p < end && *p >= '0' && *p <= '9') n = n * 10 + (*p++ - '0');
            v.number = neg ? -n : n;
            return true;
        }
        if (c == 't' && end - p >= 4 && std::strncmp(p, "true", 4) == 0) {
            v.kind = Json::Number;
            v.number = 1;
            p += 4;
            return true;
        }
        // number keeps its initial 0.
        if (c == 'f' && end - p >= 5 && std::strncmp(p, "false", 5) == 0) {
            v.kind = Json::Number;
            p += 5;
            return true;
        }
        return fail();
    }
};

#ifndef KELVO_HAVE_ZLIB
// Without zlib (a cross build whose toolchain has none) the data is unpacked
// by the host's gzip.
bool read_gz(const std::string& path, std::string& out) {
    // The path is put in single quotes for the shell. A quote inside it closes the string, adds an
    // escaped quote and opens the string again: a'b becomes 'a'\''b'.
    std::string quoted = "'";
    for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    std::FILE* f = popen(("gzip -dc < " + quoted).c_str(), "r");
    if (!f) return false;
    out.clear();
    static uint8_t buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(reinterpret_cast<const char*>(buf), n);
    // The exit status decides: a missing or damaged file makes the command fail, even if some
    // output has already been appended.
    return pclose(f) == 0;
}
#else
// Appends to out, so the caller hands in an empty string.
bool read_gz(const std::string& path, std::string& out) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[65536];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    // gzread returns 0 at the end of the data and a negative number on an error, so the loop
    // ending alone does not mean success.
    bool ok = n == 0;
    gzclose(f);
    return ok;
}
#endif

// ---------------------------------------------------------------------------
// The harness's memory and ports.

// The machine's own Z80 RAM (looked up at each use: the machine's memories
// are made by a constructor that may run after this file's).
struct {
    // The index is not checked or wrapped here; users cut addresses to 16 bits first.
    uint8_t& operator[](size_t i) const { return mem.z80_ram[i]; }
    uint8_t* data() const { return mem.z80_ram; }
} ram;

struct PortEvent {
    uint16_t port;
    uint8_t value;
};
std::vector<PortEvent> reads;  // what IN must return, in order
// Index of the first entry of reads that is still available to IN.
size_t read_next = 0;
std::vector<PortEvent> writes;  // what OUT wrote

// Takes the next queued read for this port and drops the entries it passes over. With reads queued
// for ports 0x10 and 0x20, an IN from 0x20 takes the second, and a later IN from 0x10 finds
// nothing. Without a match the queue stays as it is and the result is 0xFF.
uint8_t test_port_in(uint16_t port) {
    for (size_t i = read_next; i < reads.size(); i++) {
        if (reads[i].port == port) {
            read_next = i + 1;
            return reads[i].value;
        }
    }
    return 0xFF;
}
void test_port_out(uint16_t port, uint8_t value) {
    writes.push_back({port, value});
}

uint8_t cb_read8(uint16_t a) {
    return ram[a];
}
uint16_t cb_read16(uint16_t a) {
    // Low byte first. The cast wraps the second address, so a word at 0xFFFF takes its high byte
    // from 0x0000.
    return static_cast<uint16_t>(ram[a] | (ram[static_cast<uint16_t>(a + 1)] << 8));
}
void cb_write8(uint16_t a, uint8_t v) {
    ram[a] = v;
}
void cb_write16(uint16_t a, uint16_t v) {
    ram[a] = static_cast<uint8_t>(v);
    ram[static_cast<uint16_t>(a + 1)] = static_cast<uint8_t>(v >> 8);
}
uint8_t* cb_rebase(uint16_t a) {
    return ram.data() + a;
}

bool use_callbacks = false;
bool verbose = false;

// The reset comes first so that it cannot overwrite values from the test. With --callbacks, the
// handlers and base pointers are installed before the PC and SP are set. The test's RAM bytes are
// stored directly, not through the callbacks.
void load_state(const Json& s) {
    z80_reset();
    if (use_callbacks) {
        Z80Context& z = z80_context;
        z.read8 = cb_read8;
        z.read16 = cb_read16;
        z.write8 = cb_write8;
        z.write16 = cb_write16;
        z.rebase_pc = cb_rebase;
        z.rebase_sp = cb_rebase;
        z.pc_base = z.sp_base = ram.data();
    }
    Z80Context& z = z80_context;
    z.port_in = test_port_in;
    z.port_out = test_port_out;
    z80_set_pc(static_cast<uint16_t>(s.num("pc")));
    z80_set_sp(static_cast<uint16_t>(s.num("sp")));
    z.A = static_cast<uint32_t>(s.num("a"));
    z.F = static_cast<uint32_t>(s.num("f"));
    z.BC.w = static_cast<uint32_t>(s.num("b") << 8 | s.num("c"));
    z.DE.w = static_cast<uint32_t>(s.num("d") << 8 | s.num("e"));
    z.HL.w = static_cast<uint32_t>(s.num("h") << 8 | s.num("l"));
    z.I = static_cast<uint32_t>(s.num("i"));
    z.R = static_cast<uint32_t>(s.num("r"));
    z.IX.w = static_cast<uint32_t>(s.num("ix"));
    z.IY.w = static_cast<uint32_t>(s.num("iy"));
    // The alternate AF pair is one 16-bit number with A in the high byte: 0xAB53 gives A2 = 0xAB
    // and F2 = 0x53.
    uint32_t af = static_cast<uint32_t>(s.num("af_"));
    z.A2 = af >> 8;
    z.F2 = af & 0xFF;
    z.BC2.w = static_cast<uint32_t>(s.num("bc_"));
    z.DE2.w = static_cast<uint32_t>(s.num("de_"));
    z.HL2.w = static_cast<uint32_t>(s.num("hl_"));
    z.WZ = static_cast<uint32_t>(s.num("wz"));
    z.int_mode = static_cast<uint8_t>(s.num("im"));
    // Assigns the whole field, so its other bits, Z80_HALTED among them, start clear in each test.
    z.int_flags =
        static_cast<uint8_t>((s.num("iff1") ? Z80_IFF1 : 0) | (s.num("iff2") ? Z80_IFF2 : 0));
    // The context keeps only whether Q is set, while the test data gives a flag value; compare
    // turns it back into F or 0.
    z.Q = s.num("q") ? 1 : 0;
    if (const Json* m = s.get("ram"))
        for (const Json& e : m->items)
            if (e.items.size() == 2)
                ram[static_cast<uint16_t>(e.items[0].number)] =
                    static_cast<uint8_t>(e.items[1].number);
}

// The outcome of one test at both levels. A documented difference also fails the full level, so a
// test can pass documented and fail full, but not the other way round.
struct Diff {
    bool documented = true;
    bool full = true;
    std::string text;
    void add(bool doc_level, const char* what, long long want, long long got) {
        if (want == got) return;
        if (doc_level) documented = false;
        full = false;
        // Limits the message, not the verdict: further differences still clear the flags. The last
        // entry may take the text past 400 characters.
        if (text.size() < 400) {
            char line[96];
            std::snprintf(line, sizeof line, " %s want %llx got %llx;", what, want, got);
            text += line;
        }
    }
};

// Checks the state left in z80_context, the RAM and writes, so it must run before any of them is
// reset. The expected T-state count is the length of the test's "cycles" array.
Diff compare(const Json& want, long long want_cycles, int cycles, const Json* ports) {
    Diff d;
    const Z80Context& z = z80_context;
    d.add(true, "pc", want.num("pc"), z80_get_pc());
    d.add(true, "sp", want.num("sp"), z80_get_sp());
    d.add(true, "a", want.num("a"), z.A);
    // 0xD7 drops bits 3 and 5, the X/Y flags, which the next check covers with 0x28. Wanting F =
    // 0x29 and getting 0x01 passes here, as both give 0x01, but fails the full level with 0x28
    // against 0.
    d.add(true, "f", want.num("f") & 0xD7, z.F & 0xD7);
    d.add(false, "f.xy", want.num("f") & 0x28, z.F & 0x28);
    d.add(true, "bc", want.num("b") << 8 | want.num("c"), z.BC.w);
    d.add(true, "de", want.num("d") << 8 | want.num("e"), z.DE.w);
    d.add(true, "hl", want.num("h") << 8 | want.num("l"), z.HL.w);
    d.add(true, "i", want.num("i"), z.I);
    d.add(true, "ix", want.num("ix"), z.IX.w);
    d.add(true, "iy", want.num("iy"), z.IY.w);
    // The same split for the alternate pair: 0xFFD7 keeps all of A2 and leaves out the two
    // undocumented bits of F2.
    d.add(true, "af_", want.num("af_") & 0xFFD7, (z.A2 << 8 | z.F2) & 0xFFD7);
    d.add(false, "af_.xy", want.num("af_") & 0x28, z.F2 & 0x28);
    d.add(true, "bc_", want.num("bc_"), z.BC2.w);
    d.add(true, "de_", want.num("de_"), z.DE2.w);
    d.add(true, "hl_", want.num("hl_"), z.HL2.w);
    d.add(true, "im", want.num("im"), z.int_mode);
    d.add(true, "iff1", want.num("iff1"), (z.int_flags & Z80_IFF1) ? 1 : 0);
    d.add(true, "iff2", want.num("iff2"), (z.int_flags & Z80_IFF2) ? 1 : 0);
    d.add(true, "cycles", want_cycles, cycles);
    d.add(false, "r", want.num("r"), z.R);
    d.add(false, "wz", want.num("wz"), z.WZ);
    d.add(false, "q", want.num("q"), z.Q ? z.F : 0);
    if (const Json* m = want.get("ram"))
        for (const Json& e : m->items)
            if (e.items.size() == 2) {
                char what[24];
                std::snprintf(what, sizeof what, "ram[%04llx]", e.items[0].number);
                d.add(true, what, e.items[1].number, ram[static_cast<uint16_t>(e.items[0].number)]);
            }
    // Counts the expected writes, which are matched with the recorded ones by position, so their
    // order matters too.
    size_t w = 0;
    if (ports)
        for (const Json& e : ports->items) {
            // An entry is port, value and direction; the "r" ones were already queued by run_file.
            if (e.items.size() != 3 || e.items[2].text != "w") continue;
            if (w >= writes.size()) {
                d.add(true, "out missing", e.items[0].number, -1);
            } else {
                d.add(true, "out port", e.items[0].number, writes[w].port);
                d.add(true, "out value", e.items[1].number, writes[w].value);
            }
            w++;
        }
    // Catches writes beyond those expected: with one expected and three made it reports want 1,
    // got 3. Without a port list, a single write is already an extra.
    if (writes.size() > w)
        d.add(true, "extra out", static_cast<long long>(w), static_cast<long long>(writes.size()));
    return d;
}

// Zeroes just the addresses a state lists, which costs far less per test than clearing the whole
// RAM.
void clear_ram(const Json& s) {
    if (const Json* m = s.get("ram"))
        for (const Json& e : m->items)
            if (e.items.size() == 2) ram[static_cast<uint16_t>(e.items[0].number)] = 0;
}

// Used for one file and for the total. Passes plus failures give the same sum at both levels, the
// number of tests run; skipped tests are in neither.
struct Counts {
    long doc_pass = 0, doc_fail = 0, full_pass = 0, full_fail = 0, skipped = 0;
};

// False means that the file could not be read or parsed, and total is then unchanged. Failing
// tests still return true and show only in the counts.
bool run_file(const std::filesystem::path& path, Counts& total) {
    std::string text;
    std::string name = path.filename().string();
    if (!read_gz(path.string(), text)) {
        std::printf("%s: cannot read\n", name.c_str());
        return false;
    }
    Json root;
    Parser parser{text.data(), text.data() + text.size()};
    if (!parser.value(root, 0) || root.kind != Json::Array) {
        std::printf("%s: not a test array\n", name.c_str());
        return false;
    }
    // "dd 76.json.gz" gives "dd 76", the form the skip list uses.
    std::string stem = name.substr(0, name.find(".json"));
    bool is_halt = stem == "76" || stem == "dd 76" || stem == "fd 76";
    bool is_ei = stem == "fb" || stem == "dd fb" || stem == "fd fb";
    Counts c;
    int shown = 0;
    for (const Json& t : root.items) {
        const Json* initial = t.get("initial");
        const Json* final_state = t.get("final");
        const Json* cycles = t.get("cycles");
        // An element without all three parts is passed over and not counted.
        if (!initial || !final_state || !cycles) continue;
        if (is_halt || (is_ei && initial->num("iff1") == 0)) {
            c.skipped++;
            continue;
        }
        // Anything left from the previous test would answer this one's IN or count as an extra
        // OUT.
        reads.clear();
        writes.clear();
        read_next = 0;
        const Json* ports = t.get("ports");
        if (ports)
            for (const Json& e : ports->items)
                if (e.items.size() == 3 && e.items[2].text == "r")
                    reads.push_back({static_cast<uint16_t>(e.items[0].number),
                                     static_cast<uint8_t>(e.items[1].number)});
        load_state(*initial);
        // Relies on a budget of 0 still executing one instruction and leaving its cost as a
        // negative remainder: after a 4 T-state NOP, left is -4 and used is 4.
        z80_run(0);
        int used = -z80_context.left;
        Diff d = compare(*final_state, static_cast<long long>(cycles->items.size()), used, ports);
        (d.documented ? c.doc_pass : c.doc_fail)++;
        (d.full ? c.full_pass : c.full_fail)++;
        // Prints at most three failing tests per file, including those that fail only on the full
        // state; the counts cover them all.
        if (!d.full && verbose && shown < 3) {
            const Json* tn = t.get("name");
            std::printf("  %s:%s\n", tn ? tn->text.c_str() : "?", d.text.c_str());
            shown++;
        }
        // Both lists are needed, as "final" can name addresses that "initial" does not. This has
        // to follow compare, which reads the same bytes.
        clear_ram(*initial);
        clear_ram(*final_state);
    }
    std::printf("%-22s documented %ld/%ld  full %ld/%ld", name.c_str(), c.doc_pass,
                c.doc_pass + c.doc_fail, c.full_pass, c.full_pass + c.full_fail);
    if (c.skipped) std::printf("  skipped %ld", c.skipped);
    std::printf("\n");
    total.doc_pass += c.doc_pass;
    total.doc_fail += c.doc_fail;
    total.full_pass += c.full_pass;
    total.full_fail += c.full_fail;
    total.skipped += c.skipped;
    return true;
}

}  // namespace

// Exit status 2 means no directory was given or it could not be listed; 1 means that the checks at
// the end did not hold.
int main(int argc, char** argv) {
    double min_full = 100.0;
    std::vector<std::string> args;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::fputs(HELP, stdout);
            return 0;
        } else if (a == "-v") {
            verbose = true;
        } else if (a == "--callbacks") {
            use_callbacks = true;
        } else if (a == "--min-full" && i + 1 < argc) {
            min_full = std::atof(argv[++i]);
        } else {
            args.push_back(a);
        }
    }
    if (args.empty()) {
        std::fputs(HELP, stderr);
        return 2;
    }
    std::filesystem::path dir = args[0];
    std::vector<std::filesystem::path> files;
    if (args.size() > 1) {
        for (size_t i = 1; i < args.size(); i++) {
            std::string f = args[i];
            // Lets an opcode be named alone: "dd 76" becomes "dd 76.json.gz".
            if (f.find(".json") == std::string::npos) f += ".json.gz";
            files.push_back(dir / f);
        }
    } else {
        // With an error code the iterator does not throw when the directory cannot be opened; the
        // loop is then empty and ec is tested after it.
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
            std::string n = e.path().filename().string();
            // The size test keeps the subtraction from wrapping on short names and rejects a bare
            // ".json.gz".
            if (n.size() > 8 && n.compare(n.size() - 8, 8, ".json.gz") == 0)
                files.push_back(e.path());
        }
        if (ec) {
            std::printf("cannot list %s\n", dir.string().c_str());
            return 2;
        }
        // Directory order is unspecified; sorting makes reports comparable between runs.
        std::sort(files.begin(), files.end());
    }
    Counts total;
    bool read_all = true;
    // run_file is called for each file even after one has failed, since &= does not short-circuit.
    for (const auto& f : files) read_all &= run_file(f, total);
    if (total.skipped) std::printf("skipped: %ld (see --help)\n", total.skipped);
    std::printf("documented: %ld passed, %ld failed\n", total.doc_pass, total.doc_fail);
    std::printf("%ld passed, %ld failed\n", total.full_pass, total.full_fail);
    long all = total.full_pass + total.full_fail;
    double pct =
        all ? 100.0 * static_cast<double>(total.full_pass) / static_cast<double>(all) : 0.0;
    // Requiring all > 0 makes a run without any executed test fail. With 9990 of 10000 full passes
    // pct is 99.9, enough for --min-full 99 but not for the default of 100.
    bool ok = read_all && all > 0 && total.doc_fail == 0 && pct >= min_full;
    return ok ? 0 : 1;
}
