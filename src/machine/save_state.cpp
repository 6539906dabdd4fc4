#include "machine/save_state.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cdrom/loader.h"
#include "common/crc32.h"
#include "common/game_fixes.h"
#include "common/machine_values.h"
#include "common/memory.h"
#include "common/paths.h"
#include "common/version.h"
#include "cpu/m68000/m68000.h"
#include "cpu/z80/z80.h"
#include "machine/atomic_file.h"
#include "machine/frame_loop.h"
#include "machine/game_start.h"
#include "machine/machine_state.h"
#include "memmap/address_map.h"
#include "memmap/cd_controller.h"
#include "memmap/input.h"
#include "memmap/sound_cpu.h"
#include "sound/cdda.h"
#include "sound/sound.h"
#include "sound/ym2610.h"
#include "video/lspc.h"
#include "video/palette.h"
#include "video/tiles.h"
#include "video/video.h"

int save_state_slot = 0;

namespace {

constexpr char MAGIC[8] = {'K', 'E', 'L', 'V', 'O', 'S', 'T', 'A'};
// Far above what any state holds (the memories are about 7.3 MiB): a header
// that claims more is damaged.
constexpr uint32_t DATA_MAX = 16u << 20;

// Every field of the file is little-endian and of fixed width; the header is
// read and written field by field like the rest.
struct Header {
    char magic[8];
    uint32_t version;
    uint32_t ngh;
    char title[81];
    char emulator[16];
    uint8_t pad[3];
    uint32_t data_size;    // bytes of state before packing
    uint32_t packed_size;  // bytes that follow the header
    uint32_t data_crc;     // CRC-32 of the state before packing
};
static_assert(sizeof(Header) == 128, "the header's layout is part of the file format");

// The visitors over the field lists. The file's byte order is the hosts'
// (every supported host is little-endian; common/memory.h checks it).
struct FieldWriter {
    std::vector<uint8_t>& out;
    template <class T>
    void scalar(T& x) {
        const auto* b = reinterpret_cast<const uint8_t*>(&x);
        out.insert(out.end(), b, b + sizeof x);
    }
    void bytes(const void* p, size_t n, size_t) {
        const auto* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    }
    template <class T>
    void wiring(T&) {}
};

struct FieldCounter {
    size_t n = 0;
    template <class T>
    void scalar(T&) {
        n += sizeof(T);
    }
    void bytes(const void*, size_t k, size_t) { n += k; }
    template <class T>
    void wiring(T&) {}
};

struct FieldReader {
    const uint8_t* in;
    template <class T>
    void scalar(T& x) {
        std::memcpy(&x, in, sizeof x);
        in += sizeof x;
    }
    void bytes(void* p, size_t n, size_t) {
        std::memcpy(p, in, n);
        in += n;
    }
    template <class T>
    void wiring(T&) {}
};

template <class T>
uint32_t serialised_size(T& record) {
    FieldCounter c;
    field(c, record);
    return static_cast<uint32_t>(c.n);
}

// The file's data: a sequence of blocks, each a four-letter tag, its size and
// its bytes; the memories first, then the records of the machine's state.
struct Block {
    char tag[5];
    uint8_t* memory;  // a memory block, or nullptr for a record
    uint32_t size;
};

void put_block_head(std::vector<uint8_t>& out, const char* tag, uint32_t size) {
    out.insert(out.end(), tag, tag + 4);
    const auto* s = reinterpret_cast<const uint8_t*>(&size);
    out.insert(out.end(), s, s + 4);
}

// The records in file order.
template <class F>
void each_record(MachineRecords& s, F&& f) {
    f("CPU ", s.cpu);
    f("VID ", s.video);
    f("CDC ", s.cd);
    f("LAT ", s.latches);
    f("FRM ", s.frame);
    f("SND ", s.sound);
}

std::array<Block, 5> memory_blocks() {
    // The BIOS image is the user's own file, read at start, and the memory
    // card stays the card: loading a state never takes back what was saved on
    // it since.
    return {{{"PRG ", mem.prg_ram, PRG_RAM_SIZE},
             {"Z80R", mem.z80_ram, Z80_RAM_SIZE},
             {"FIX ", mem.fix_ram, FIX_RAM_SIZE},
             {"SPR ", mem.spr_ram, SPR_RAM_SIZE},
             {"PCM ", mem.pcm_ram, PCM_RAM_SIZE}}};
}

// --- Checks of a loaded state: every value that indexes or addresses
// something, before anything of it reaches the machine. ---

struct Checker {
    std::string why;
    bool ok() const { return why.empty(); }
    void need(bool condition, const char* what) {
        if (!condition && why.empty()) why = what;
    }
};

bool rate_fits(uint32_t rate) {
    return rate <= 96;  // 32 + 2 x 31, plus a key-scale value stays inside the 128 selections
}
bool select_fits(uint8_t select) {
    return select % 8 == 0 && select <= 18 * 8;
}

void check_fm_operator(Checker& c, const FmOperator& o) {
    c.need(o.detune_row < 8, "an FM operator's detune row is out of range");
    c.need(o.ks_shift <= 3 && o.ks_value < 32, "an FM operator's key scale is out of range");
    c.need(o.state <= ENV_ATTACK, "an FM operator's envelope state is unknown");
    c.need(rate_fits(o.attack_rate) && rate_fits(o.decay_rate) && rate_fits(o.sustain_rate) &&
               rate_fits(o.release_rate),
           "an FM operator's rate is out of range");
    c.need(select_fits(o.attack_select) && select_fits(o.decay_select) &&
               select_fits(o.sustain_select) && select_fits(o.release_select),
           "an FM operator's rate selector is out of range");
    c.need(
        o.attack_shift < 32 && o.decay_shift < 32 && o.sustain_shift < 32 && o.release_shift < 32,
        "an FM operator's rate shift is out of range");
    c.need(o.attenuation >= 0 && o.attenuation <= 1023, "an FM operator's level is out of range");
    c.need(o.ssg_shape < 16, "an FM operator's SSG shape is out of range");
}

void check_sound(Checker& c, const SoundState& s, const Ym2610& live) {
    const Ym2610& y = s.chip;
    for (const FmChannel& ch : y.channels) {
        for (const FmOperator& o : ch.operators) check_fm_operator(c, o);
        c.need(ch.algorithm < 8, "an FM algorithm is out of range");
        c.need(ch.feedback_shift == 0 || (ch.feedback_shift >= 7 && ch.feedback_shift <= 13),
               "an FM feedback is out of range");
        c.need(ch.am_shift == 0 || ch.am_shift == 1 || ch.am_shift == 3 || ch.am_shift == 8,
               "an FM AM depth is out of range");
        c.need(ch.key_code < 32, "an FM key code is out of range");
        c.need(ch.pm_depth >= 0 && ch.pm_depth <= 7 * 32 && ch.pm_depth % 32 == 0,
               "an FM PM depth is out of range");
        c.need(ch.block_fnum < (1u << 14), "an FM frequency is out of range");
        for (uint8_t t : ch.targets) c.need(t <= FM_NOWHERE, "an FM connection is out of range");
        c.need(ch.delay_target <= FM_NOWHERE, "an FM connection is out of range");
        // Operator outputs, which an algorithm may send straight to the sum.
        const auto output_fits = [](int32_t x) { return x >= -(1 << 16) && x <= (1 << 16); };
        c.need(
            output_fits(ch.history[0]) && output_fits(ch.history[1]) && output_fits(ch.delay_value),
            "an FM operator's output is out of range");
    }
    for (uint8_t k : y.three_slot_key_code) c.need(k < 32, "an FM key code is out of range");
    // A channel's output is ANDed with its pan masks: any mask but none or all
    // would turn a small negative output into a huge positive one.
    for (uint32_t m : y.pan_masks) c.need(m == 0 || m == 0xFFFFFFFFu, "an FM pan is out of range");
    // The latched high frequency bytes carry the block (3 bits) and F-number bits 10-8.
    c.need(y.fnum_high_latch <= 0x3F && y.three_slot_latch <= 0x3F,
           "an FM frequency latch is out of range");
    c.need(y.lfo_increment == 0 || std::find(live.lfo_steps.begin(), live.lfo_steps.end(),
                                             y.lfo_increment) != live.lfo_steps.end(),
           "the LFO rate is out of range");
    c.need(y.env_timer < live.env_timer_period, "the envelope timer is out of range");
    c.need(y.port_b_selected <= 1, "the sound chip's port is out of range");
    c.need(y.timer_a_value < 1024 && y.timer_a_count >= 0 && y.timer_a_count <= 1024 &&
               y.timer_b_count >= 0 && y.timer_b_count <= 256 * 16,
           "a sound timer is out of range");

    const SsgUnit& g = y.ssg;
    const auto period_fits = [&](int32_t period, int32_t count) {
        const int32_t shortest = static_cast<int32_t>(live.ssg.step / 2);
        return period >= (shortest > 0 ? shortest : 1) &&
               period <= 65536 * static_cast<int32_t>(live.ssg.step) + 1 && count >= 1 &&
               count <= (1 << 30);
    };
    const bool periods =
        period_fits(g.period[0], g.count[0]) && period_fits(g.period[1], g.count[1]) &&
        period_fits(g.period[2], g.count[2]) && period_fits(g.noise_period, g.noise_count) &&
        period_fits(g.env_period, g.env_count);
    // A chip without a step never runs its counters.
    c.need(live.ssg.step < 2 || periods, "an SSG period or counter is out of range");
    // Volumes are volume_table's amplitudes: a larger one would overflow the mix.
    const uint32_t loudest =
        *std::max_element(live.ssg.volume_table.begin(), live.ssg.volume_table.end());
    c.need(g.volume[0] <= loudest && g.volume[1] <= loudest && g.volume[2] <= loudest &&
               g.env_volume <= loudest,
           "an SSG volume is out of range");
    // The envelope's volume is volume_table[env_position ^ attack].
    c.need(g.env_position >= 0 && g.env_position <= 31 && g.attack <= 31,
           "the SSG envelope is out of range");

    for (const AdpcmAChannel& a : y.adpcm) {
        c.need(a.step_index >= 0 && a.step_index <= 48 * 16 && a.step_index % 16 == 0,
               "an ADPCM-A step index is out of range");
        c.need(a.volume_shift < 32 && a.volume_multiplier >= 0 && a.volume_multiplier <= 15,
               "an ADPCM-A volume is out of range");
        c.need(a.destination <= 3, "an ADPCM-A channel is out of range");
        // A 12-bit sample, and its output at most 15 times it: the next block starts from it.
        c.need(a.accumulator >= -2048 && a.accumulator <= 2047 && a.output >= -2048 * 15 &&
                   a.output <= 2047 * 15,
               "an ADPCM-A sample is out of range");
    }
    c.need(y.adpcm_total_level <= 63, "the ADPCM-A level is out of range");
    // The output stage's DC, 20.12, follows a sum the filter keeps within 20
    // bits; past that its 32-bit arithmetic would overflow.
    for (int64_t level : y.dc_level)
        c.need(level >= -(int64_t{(1 << 19) - 1} << 12) && level <= int64_t{(1 << 19) - 1} << 12,
               "the output stage's level is out of range");
    c.need(s.cdda.state >= 0 && s.cdda.state <= 2 && s.cdda.loop >= 0 && s.cdda.loop <= 1 &&
               s.cdda.track >= 0 && s.cdda.track <= 99,
           "the CD audio track is out of range");
    // Two hours of CD audio at 22050 frames a second.
    c.need(s.cdda.position <= uint64_t{22050} * 7200, "the CD audio position is out of range");
    c.need(sound_time_valid(s.time), "the sound's time does not match the frame count");
}

void check_state(Checker& c, const MachineRecords& s) {
    const Z80Context& z = s.cpu.sound;
    c.need(z.A <= 0xFF && z.F <= 0xFF && z.A2 <= 0xFF && z.F2 <= 0xFF && z.I <= 0xFF &&
               z.R <= 0xFF && z.WZ <= 0xFFFF && z.irq_vector <= 0xFF,
           "a Z80 register is wider than the Z80's");
    for (const Z80Pair* p : {&z.BC, &z.DE, &z.HL, &z.IX, &z.IY, &z.BC2, &z.DE2, &z.HL2})
        c.need(p->w <= 0xFFFF, "a Z80 register is wider than the Z80's");
    c.need(z.int_mode <= 2, "the Z80's interrupt mode is out of range");
    c.need(s.cpu.main.irq_pending <= 7, "the 68000's interrupt level is out of range");

    const VideoState& v = s.video;
    c.need(v.palette_bank == 0 || v.palette_bank == 1, "the palette bank is out of range");
    c.need(v.next_blit_line >= 16 && v.next_blit_line <= 240, "the blit line is out of range");
    c.need(v.lspc.current_line >= 0 && v.lspc.current_line < LINES_PER_FRAME,
           "the video line is out of range");

    const CdControllerState& d = s.cd;
    for (uint8_t b : d.upload_bank) c.need(b <= 3, "an upload bank is out of range");
    c.need(d.dma_mode <= DMA_MODE_COPY && d.dma_type <= DMA_TYPE_NONE,
           "the DMA mode is out of range");
    c.need(d.z80_guard_offset < Z80_RAM_SIZE, "the Z80 guard is out of range");

    const FrameState& f = s.frame;
    c.need(f.render_mode == 0 || f.render_mode == 2, "the interrupt mode is out of range");
    c.need(f.frame_loop_line >= 1 && f.frame_loop_line <= LINES_PER_FRAME,
           "the frame loop's line is out of range");
    c.need(f.watchdog_counter >= 0 && f.watchdog_counter <= WATCHDOG_FRAMES,
           "the watchdog is out of range");
    c.need(f.line_countdown_active <= 1, "the raster countdown is out of range");
    c.need(f.load_finished >= 0 && f.load_finished <= LOAD_LIST_MAX,
           "the loader's progress is out of range");

    check_sound(c, s.sound, ym2610);
}

// The data of a state as PackBits: a control byte c < 128 is followed by c + 1
// bytes taken as they are; c > 128 by one byte repeated 257 - c times. The
// memories are mostly runs of zeros.
void pack(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
    const size_t n = in.size();
    out.clear();
    out.reserve(n / 4);
    size_t i = 0;
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < 128 && in[i + run] == in[i]) ++run;
        if (run >= 3) {
            out.push_back(static_cast<uint8_t>(257 - run));
            out.push_back(in[i]);
            i += run;
            continue;
        }
        // Literal bytes up to the next run of three or 128 bytes.
        size_t lit = 0;
        while (i + lit < n && lit < 128) {
            if (i + lit + 2 < n && in[i + lit] == in[i + lit + 1] && in[i + lit] == in[i + lit + 2])
                break;
            ++lit;
        }
        out.push_back(static_cast<uint8_t>(lit - 1));
        out.insert(out.end(), in.begin() + static_cast<ptrdiff_t>(i),
                   in.begin() + static_cast<ptrdiff_t>(i + lit));
        i += lit;
    }
}

// False when the packed bytes do not give exactly size bytes.
bool unpack(const uint8_t* in, size_t n, std::vector<uint8_t>& out, size_t size) {
    out.resize(size);
    size_t at = 0;
    size_t i = 0;
    while (i < n) {
        const uint8_t c = in[i++];
        if (c < 128) {
            const size_t k = size_t{c} + 1;
            if (n - i < k || size - at < k) return false;
            std::memcpy(out.data() + at, in + i, k);
            i += k;
            at += k;
        } else if (c > 128) {
            const size_t k = 257 - size_t{c};
            if (i >= n || size - at < k) return false;
            std::memset(out.data() + at, in[i++], k);
            at += k;
        }
    }
    return at == size;
}

template <class T>
void get(const uint8_t*& p, T& x) {
    std::memcpy(&x, p, sizeof x);
    p += sizeof x;
}
template <class T>
void put(uint8_t*& p, const T& x) {
    std::memcpy(p, &x, sizeof x);
    p += sizeof x;
}

void header_write(const Header& h, uint8_t* out) {
    uint8_t* p = out;
    put(p, h.magic);
    put(p, h.version);
    put(p, h.ngh);
    put(p, h.title);
    put(p, h.emulator);
    put(p, h.pad);
    put(p, h.data_size);
    put(p, h.packed_size);
    put(p, h.data_crc);
}

Header header_read(const uint8_t* in) {
    Header h{};
    const uint8_t* p = in;
    get(p, h.magic);
    get(p, h.version);
    get(p, h.ngh);
    get(p, h.title);
    get(p, h.emulator);
    get(p, h.pad);
    get(p, h.data_size);
    get(p, h.packed_size);
    get(p, h.data_crc);
    h.title[sizeof h.title - 1] = 0;
    return h;
}

// The state files' name: the game's title, kept to ASCII letters and digits
// (any other run of characters one "_", at most 40 of them) so that it is a
// safe file name everywhere, then the NGH number, which tells apart two
// games of one title.
std::string game_label() {
    constexpr size_t TITLE_CHARS_MAX = 40;
    std::string label;
    for (const char* c = game_title; *c && label.size() < TITLE_CHARS_MAX; ++c) {
        const bool plain =
            (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9');
        if (plain)
            label += *c;
        else if (!label.empty() && label.back() != '_')
            label += '_';
    }
    while (!label.empty() && label.back() == '_') label.pop_back();
    char ngh[16];
    std::snprintf(ngh, sizeof ngh, "ngh%04x", static_cast<unsigned>(game_ngh) & 0xFFFF);
    return label.empty() ? ngh : label + "-" + ngh;
}

}  // namespace

std::string save_state_path(int slot) {
    return save_dir + game_label() + "-" + std::to_string(slot) + ".state";
}

std::vector<uint8_t> save_state_data() {
    std::vector<uint8_t> data;
    data.reserve(PRG_RAM_SIZE + Z80_RAM_SIZE + FIX_RAM_SIZE + SPR_RAM_SIZE + PCM_RAM_SIZE +
                 (1u << 18));
    for (const Block& b : memory_blocks()) {
        put_block_head(data, b.tag, b.size);
        data.insert(data.end(), b.memory, b.memory + b.size);
    }
    // The records are written from the machine itself; only the CPUs'
    // program counters are taken from their host pointers first.
    machine.state.cpu.main_pc = m68000_pc();
    machine.state.cpu.sound_pc = z80_get_pc();
    machine.state.cpu.sound_sp = z80_get_sp();
    each_record(machine.state, [&](const char* tag, auto& record) {
        put_block_head(data, tag, serialised_size(record));
        FieldWriter w{data};
        field(w, record);
    });
    return data;
}

int save_state_apply_data(const uint8_t* data, size_t size, std::string& why, bool keep_memories) {
    // Where each memory's bytes are in data, and each record read into a copy
    // of the running machine's (whose wiring the file does not hold).
    std::array<const uint8_t*, 5> memory_at{};
    auto state = std::make_unique<MachineRecords>();
    machine_state_capture(*state);
    size_t at = 0;
    const auto block = [&](const char* tag, uint32_t want) -> const uint8_t* {
        if (!why.empty()) return nullptr;
        uint32_t stored = 0;
        if (size - at < 8 || std::memcmp(data + at, tag, 4) != 0) {
            why = std::string("the block ") + tag + " is missing";
            return nullptr;
        }
        std::memcpy(&stored, data + at + 4, 4);
        if (stored != want || size - at - 8 < want) {
            why = std::string("the block ") + tag + " has the wrong size";
            return nullptr;
        }
        const uint8_t* p = data + at + 8;
        at += 8 + size_t{want};
        return p;
    };
    const auto memories = memory_blocks();
    for (size_t i = 0; i < memories.size(); ++i)
        memory_at[i] = block(memories[i].tag, memories[i].size);
    each_record(*state, [&](const char* tag, auto& record) {
        if (const uint8_t* p = block(tag, serialised_size(record))) {
            FieldReader r{p};
            field(r, record);
        }
    });
    if (why.empty() && at != size) why = "the state holds more than a machine";
    if (!why.empty()) {
        why = "the state does not fit this machine: " + why;
        return 0;
    }
    Checker c;
    check_state(c, *state);
    if (!c.ok()) {
        why = "the state is not one this machine can be in: " + c.why;
        return 0;
    }
    if (!keep_memories)
        for (size_t i = 0; i < memories.size(); ++i)
            std::memcpy(memories[i].memory, memory_at[i], memories[i].size);
    machine_state_install(*state, !keep_memories);
    request_pacing_reset();
    return 1;
}

std::vector<uint8_t> save_state_make() {
    const std::vector<uint8_t> data = save_state_data();
    Header h{};
    std::memcpy(h.magic, MAGIC, sizeof MAGIC);
    h.version = SAVE_STATE_VERSION;
    h.ngh = static_cast<uint32_t>(game_ngh);
    std::snprintf(h.title, sizeof h.title, "%s", game_title);
    std::snprintf(h.emulator, sizeof h.emulator, "%s", KELVO_VERSION);
    h.data_size = static_cast<uint32_t>(data.size());
    h.data_crc = crc32_of(data.data(), data.size());
    std::vector<uint8_t> packed;
    pack(data, packed);
    h.packed_size = static_cast<uint32_t>(packed.size());
    std::vector<uint8_t> file(sizeof h + packed.size());
    header_write(h, file.data());
    if (!packed.empty()) std::memcpy(file.data() + sizeof h, packed.data(), packed.size());
    return file;
}

int save_state_apply(const std::vector<uint8_t>& file, std::string& why) {
    if (file.size() < sizeof(Header)) {
        why = "the file is too short to be a save state";
        return 0;
    }
    const Header h = header_read(file.data());
    if (std::memcmp(h.magic, MAGIC, sizeof MAGIC) != 0) {
        why = "the file is not a save state";
        return 0;
    }
    if (h.version != SAVE_STATE_VERSION) {
        why = "the state has format version " + std::to_string(h.version) +
              ", this program reads " + std::to_string(SAVE_STATE_VERSION);
        return 0;
    }
    if (h.ngh != static_cast<uint32_t>(game_ngh)) {
        char text[160];
        std::snprintf(text, sizeof text, "the state is of another game (NGH 0x%04x, %.80s)", h.ngh,
                      h.title);
        why = text;
        return 0;
    }
    if (h.packed_size != file.size() - sizeof h || h.data_size > DATA_MAX) {
        why = "the state is truncated or damaged";
        return 0;
    }
    std::vector<uint8_t> data;
    if (!unpack(file.data() + sizeof h, h.packed_size, data, h.data_size) ||
        crc32_of(data.data(), data.size()) != h.data_crc) {
        why = "the state is damaged (its data does not match its CRC)";
        return 0;
    }
    return save_state_apply_data(data.data(), data.size(), why);
}

namespace {

// A save killed between creating its temporary file and renaming it leaves
// "NAME.tmp-XXXXXX" beside the slot's file; the next save of the slot removes
// such files (only those of this slot, and only regular files).
void remove_leftover_temporaries(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string prefix =
        (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp-";
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string full = dir + "/" + name;
        struct stat st {};
        if (lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(full.c_str());
    }
    closedir(d);
}

// The whole file, or false with a reason: only a regular file is read (a FIFO
// or a device would block or never end), and never more than a state can be.
bool read_state_file(const std::string& path, std::vector<uint8_t>& file, std::string& why) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = "there is no state in " + path;
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        why = path + " is not a regular file";
        return false;
    }
    if (st.st_size > static_cast<off_t>(DATA_MAX)) {
        close(fd);
        why = path + " is too large to be a save state";
        return false;
    }
    file.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < file.size()) {
        const ssize_t n = read(fd, file.data() + got, file.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    file.resize(got);
    return true;
}

}  // namespace

int save_state_write(const std::string& path) {
    remove_leftover_temporaries(path);
    const std::vector<uint8_t> file = save_state_make();
    if (file.empty() || !write_file_atomically(path, file.data(), file.size())) {
        std::printf("Save state: cannot write %s; the slot keeps what it held\n", path.c_str());
        return 0;
    }
    std::printf("Save state: slot %d saved to %s\n", save_state_slot, path.c_str());
    return 1;
}

int save_state_read(const std::string& path) {
    std::vector<uint8_t> file;
    std::string why;
    if (!read_state_file(path, file, why)) {
        std::printf("Load state: %s\n", why.c_str());
        return 0;
    }
    if (!save_state_apply(file, why)) {
        std::printf("Load state: %s refused: %s; the game goes on\n", path.c_str(), why.c_str());
        return 0;
    }
    std::printf("Load state: slot %d loaded from %s\n", save_state_slot, path.c_str());
    return 1;
}
