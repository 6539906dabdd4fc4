#include "machine/save_state.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "cdrom/loader.h"
#include "common/game_fixes.h"
#include "common/machine_values.h"
#include "common/memory.h"
#include "common/paths.h"
#include "cpu/m68000/m68000.h"
#include "cpu/z80/z80.h"
#include "machine/atomic_file.h"
#include "machine/frame_loop.h"
#include "machine/game_start.h"
#include "machine/startup.h"
#include "memmap/address_map.h"
#include "memmap/cd_controller.h"
#include "memmap/input.h"
#include "memmap/sound_cpu.h"
#include "sound/cdda.h"
#include "sound/ym2610.h"
#include "sound/sound.h"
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

struct Header {
    char magic[8];
    uint32_t version;
    uint32_t ngh;
    char title[81];
    char emulator[16];
    uint8_t pad[3];
    uint32_t data_size;        // bytes of state before compression
    uint32_t compressed_size;  // bytes that follow the header
    uint32_t data_crc;         // CRC-32 of the state before compression
};
static_assert(sizeof(Header) == 128, "the header's layout is part of the file format");

// The 68000's state without its host pointers: the PC as a 68000 address.
struct M68kSaved {
    uint32_t r[16];
    uint32_t pc;
    uint32_t other_sp;
    uint32_t state;
    uint32_t flag_n;
    uint32_t flag_z;
    uint8_t sr_high, x_flag, irq_pending, flag_v, flag_c;
};

// The Z80's state without its host pointers: PC and SP as Z80 addresses.
struct Z80Saved {
    uint32_t A, F, BC, DE, HL, IX, IY, I, A2, F2, BC2, DE2, HL2, R, WZ, irq_vector;
    int32_t left;
    uint16_t pc, sp;
    uint8_t irq_request, int_flags, int_mode, Q;
};

// The small values of the glue, gathered in one block.
struct Values {
    int32_t render_mode, frame_loop_line, watchdog_counter, first_boot_done, autoack_game;
    int32_t load_finished, palette_bank, next_blit_line;
    uint32_t render_anim_timer, dma_address_a, dma_address_b, dma_count, z80_guard_offset;
    uint32_t last_raw_buttons;
    uint16_t dma_fill_value;
    uint8_t dma_mode, dma_type, upload_depth, video_enabled, sprites_disabled, fix_disabled;
    uint8_t input_p1, input_p2, input_system, sound_command, sound_reply, sound_command_pending;
};

// One pass over every piece of the machine: writing appends each block,
// checking only compares its tag and size, reading copies it into place.
struct StateIo {
    enum class Mode { Write, Check, Read } mode = Mode::Check;
    std::vector<uint8_t>* out = nullptr;
    const uint8_t* in = nullptr;
    size_t size = 0;
    size_t at = 0;
    bool ok = true;
    std::string why;

    void block(const char (&tag)[5], void* p, size_t n) {
        if (!ok) return;
        if (mode == Mode::Write) {
            const auto* t = reinterpret_cast<const uint8_t*>(tag);
            out->insert(out->end(), t, t + 4);
            const uint32_t n32 = static_cast<uint32_t>(n);
            const auto* s = reinterpret_cast<const uint8_t*>(&n32);
            out->insert(out->end(), s, s + 4);
            const auto* b = static_cast<const uint8_t*>(p);
            out->insert(out->end(), b, b + n);
            return;
        }
        uint32_t stored = 0;
        if (size - at < 8 || std::memcmp(in + at, tag, 4) != 0) {
            fail(std::string("the block ") + tag + " is missing");
            return;
        }
        std::memcpy(&stored, in + at + 4, 4);
        if (stored != n || size - at - 8 < n) {
            fail(std::string("the block ") + tag + " has the wrong size");
            return;
        }
        if (mode == Mode::Read) std::memcpy(p, in + at + 8, n);
        at += 8 + n;
    }
    void fail(const std::string& reason) {
        ok = false;
        why = reason;
    }
    static StateIo over(Mode m, const std::vector<uint8_t>& data) {
        StateIo io;
        io.mode = m;
        io.in = data.data();
        io.size = data.size();
        return io;
    }
    bool reading() const { return mode == Mode::Read; }
    bool writing() const { return mode == Mode::Write; }
};

void visit_cpus(StateIo& io) {
    M68kSaved c{};
    if (io.writing()) {
        std::memcpy(c.r, m68k.r, sizeof c.r);
        c.pc = m68000_pc();
        c.other_sp = m68k.other_sp;
        c.state = m68k.state;
        c.flag_n = m68k.flag_n;
        c.flag_z = m68k.flag_z;
        c.sr_high = m68k.sr_high;
        c.x_flag = m68k.x_flag;
        c.irq_pending = m68k.irq_pending;
        c.flag_v = m68k.flag_v;
        c.flag_c = m68k.flag_c;
    }
    io.block("M68K", &c, sizeof c);
    if (io.reading()) {
        std::memcpy(m68k.r, c.r, sizeof c.r);
        m68k.other_sp = c.other_sp;
        m68k.state = c.state;
        m68k.flag_n = c.flag_n;
        m68k.flag_z = c.flag_z;
        m68k.sr_high = c.sr_high;
        m68k.x_flag = c.x_flag;
        m68k.irq_pending = c.irq_pending;
        m68k.flag_v = c.flag_v;
        m68k.flag_c = c.flag_c;
        m68k.exit_opcode = 0;
        m68000_jump(c.pc);
    }

    Z80Context& z = z80_context;
    Z80Saved s{};
    if (io.writing()) {
        s = {z.A,          z.F,           z.BC.w,      z.DE.w,       z.HL.w,  z.IX.w,
             z.IY.w,       z.I,           z.A2,        z.F2,         z.BC2.w, z.DE2.w,
             z.HL2.w,      z.R,           z.WZ,        z.irq_vector, z.left,  z80_get_pc(),
             z80_get_sp(), z.irq_request, z.int_flags, z.int_mode,   z.Q};
    }
    io.block("Z80 ", &s, sizeof s);
    if (io.reading()) {
        z.A = s.A;
        z.F = s.F;
        z.BC.w = s.BC;
        z.DE.w = s.DE;
        z.HL.w = s.HL;
        z.IX.w = s.IX;
        z.IY.w = s.IY;
        z.I = s.I;
        z.A2 = s.A2;
        z.F2 = s.F2;
        z.BC2.w = s.BC2;
        z.DE2.w = s.DE2;
        z.HL2.w = s.HL2;
        z.R = s.R;
        z.WZ = s.WZ;
        z.irq_vector = s.irq_vector;
        z.left = s.left;
        z.irq_request = s.irq_request;
        z.int_flags = s.int_flags;
        z.int_mode = s.int_mode;
        z.Q = s.Q;
        z80_set_pc(s.pc);
        z80_set_sp(s.sp);
    }
}

void visit_values(StateIo& io) {
    Values v{};
    if (io.writing()) {
        v = {render_mode,      frame_loop_line,  watchdog_counter,
             first_boot_done,  autoack_game,     load_finished,
             palette_bank,     next_blit_line,   render_anim_timer,
             dma_address_a,    dma_address_b,    dma_count,
             z80_guard_offset, last_raw_buttons, dma_fill_value,
             dma_mode,         dma_type,         upload_depth,
             video_enabled,    sprites_disabled, fix_disabled,
             input_p1,         input_p2,         input_system,
             sound_command,    sound_reply,      sound_command_pending};
    }
    io.block("VALS", &v, sizeof v);
    if (io.reading()) {
        render_mode = v.render_mode;
        frame_loop_line = v.frame_loop_line;
        watchdog_counter = v.watchdog_counter;
        first_boot_done = v.first_boot_done;
        autoack_game = v.autoack_game;
        load_finished = v.load_finished;
        palette_bank = v.palette_bank;
        next_blit_line = v.next_blit_line;
        render_anim_timer = v.render_anim_timer;
        dma_address_a = v.dma_address_a;
        dma_address_b = v.dma_address_b;
        dma_count = v.dma_count;
        z80_guard_offset = v.z80_guard_offset;
        last_raw_buttons = v.last_raw_buttons;
        dma_fill_value = v.dma_fill_value;
        dma_mode = v.dma_mode;
        dma_type = v.dma_type;
        upload_depth = v.upload_depth;
        video_enabled = v.video_enabled;
        sprites_disabled = v.sprites_disabled;
        fix_disabled = v.fix_disabled;
        input_p1 = v.input_p1;
        input_p2 = v.input_p2;
        input_system = v.input_system;
        sound_command = v.sound_command;
        sound_reply = v.sound_reply;
        sound_command_pending = v.sound_command_pending;
    }
}

// Every piece of the machine, in the file's order.
void visit_machine(StateIo& io) {
    // The BIOS image is the user's own file, read at start, and the memory
    // card stays the card: loading a state never takes back what was saved on
    // it since.
    io.block("PRG ", mem.prg_ram, PRG_RAM_SIZE);
    io.block("Z80R", mem.z80_ram, Z80_RAM_SIZE);
    io.block("FIX ", mem.fix_ram, FIX_RAM_SIZE);
    io.block("SPR ", mem.spr_ram, SPR_RAM_SIZE);
    io.block("PCM ", mem.pcm_ram, PCM_RAM_SIZE);
    visit_cpus(io);
    io.block("LSPC", &lspc, sizeof lspc);
    io.block("VRAM", vram.data(), sizeof vram);
    io.block("PAL ", palette_ram, sizeof palette_ram);
    io.block("HPAL", host_palette, sizeof host_palette);
    io.block("STIL", sprite_tile_used.data(), sizeof sprite_tile_used);
    io.block("FTIL", fix_tile_class.data(), sizeof fix_tile_class);
    io.block("CDRG", cd_regs.data(), sizeof cd_regs);
    io.block("UPAS", upload_area_stack.data(), sizeof upload_area_stack);
    io.block("UPTY", upload_type.data(), sizeof upload_type);
    io.block("UPBK", upload_bank.data(), sizeof upload_bank);
    io.block("GVEC", game_vector_copy.data(), sizeof game_vector_copy);
    visit_values(io);
    // The chip as bytes, but the memory it reads and the callbacks it calls
    // stay this program's own.
    Ym2610 chip = ym2610;
    io.block("YM26", &chip, sizeof chip);
    if (io.reading()) {
        chip.pcm = ym2610.pcm;
        chip.pcm_size = ym2610.pcm_size;
        chip.irq = ym2610.irq;
        chip.timer_handler = ym2610.timer_handler;
        ym2610 = chip;
    }
    io.block("TIMR", &timer_scheduler, sizeof timer_scheduler);
    CddaState cd = cdda_state_get();
    io.block("CDDA", &cd, sizeof cd);
    if (io.reading()) cdda_state_set(cd);
    SoundTime time = sound_time_get();
    io.block("SNDT", &time, sizeof time);
    if (io.reading()) sound_time_set(time);
    uint32_t countdown[2] = {line_countdown, line_countdown_active};
    io.block("LINE", countdown, sizeof countdown);
    if (io.reading()) {
        line_countdown = countdown[0];
        line_countdown_active = countdown[1];
    }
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

std::vector<uint8_t> save_state_make() {
    std::vector<uint8_t> data;
    data.reserve(8u << 20);
    StateIo io;
    io.mode = StateIo::Mode::Write;
    io.out = &data;
    visit_machine(io);

    Header h{};
    std::memcpy(h.magic, MAGIC, sizeof MAGIC);
    h.version = SAVE_STATE_VERSION;
    h.ngh = static_cast<uint32_t>(game_ngh);
    std::snprintf(h.title, sizeof h.title, "%s", game_title);
    std::snprintf(h.emulator, sizeof h.emulator, "%s", KELVO_VERSION);
    h.data_size = static_cast<uint32_t>(data.size());
    h.data_crc = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));

    uLongf room = compressBound(data.size());
    std::vector<uint8_t> file(sizeof h + room);
    // A fast level: a save happens between two frames.
    if (compress2(file.data() + sizeof h, &room, data.data(), data.size(), 1) != Z_OK) return {};
    h.compressed_size = static_cast<uint32_t>(room);
    std::memcpy(file.data(), &h, sizeof h);
    file.resize(sizeof h + room);
    return file;
}

int save_state_apply(const std::vector<uint8_t>& file, std::string& why) {
    Header h{};
    if (file.size() < sizeof h) {
        why = "the file is too short to be a save state";
        return 0;
    }
    std::memcpy(&h, file.data(), sizeof h);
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
    if (h.compressed_size != file.size() - sizeof h || h.data_size > DATA_MAX) {
        why = "the state is truncated or damaged";
        return 0;
    }
    std::vector<uint8_t> data(h.data_size);
    uLongf got = data.size();
    if (uncompress(data.data(), &got, file.data() + sizeof h, h.compressed_size) != Z_OK ||
        got != data.size() ||
        static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size()))) !=
            h.data_crc) {
        why = "the state is damaged (its data does not match its CRC)";
        return 0;
    }
    StateIo check = StateIo::over(StateIo::Mode::Check, data);
    visit_machine(check);
    if (check.ok && check.at != data.size()) check.fail("the state holds more than a machine");
    if (!check.ok) {
        why = "the state does not fit this machine: " + check.why;
        return 0;
    }
    StateIo read = StateIo::over(StateIo::Mode::Read, data);
    visit_machine(read);
    transfer_area_attach();
    request_pacing_reset();
    return 1;
}

int save_state_write(const std::string& path) {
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
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
            file.insert(file.end(), buf, buf + n);
            if (file.size() > DATA_MAX) break;  // no state is this large
        }
        std::fclose(f);
    } else {
        std::printf("Load state: there is no state in %s\n", path.c_str());
        return 0;
    }
    std::string why;
    if (!save_state_apply(file, why)) {
        std::printf("Load state: %s refused: %s; the game goes on\n", path.c_str(), why.c_str());
        return 0;
    }
    std::printf("Load state: slot %d loaded from %s\n", save_state_slot, path.c_str());
    return 1;
}
