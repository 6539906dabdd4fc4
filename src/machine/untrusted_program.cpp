#include "machine/untrusted_program.h"

#include <cstring>

#include "cdrom/bios_services.h"
#include "common/memory.h"
#include "cpu/m68000/m68000.h"
#include "cpu/z80/z80.h"
#include "machine/machine.h"
#include "machine/main_cpu.h"
#include "memmap/address_map.h"
#include "memmap/sound_cpu.h"
#include "machine/cdda_commands.h"
#include "sound/ym2610.h"

namespace {

uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint16_t be16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

bool inside(const uint8_t* p, const uint8_t* start, size_t size, size_t tail) {
    return p >= start && p + tail <= start + size;
}

// The run stops after this many trap words: each costs no cycles, so a
// program of nothing else would otherwise never spend its budget.
constexpr int TRAPS_MAX = 64;

}  // namespace

int feed_m68000_program(const uint8_t* data, size_t size) {
    if (size < M68000_PROGRAM_HEADER) return 0;
    machine_power_on();
    const uint32_t pc = be32(data + 64) & 0xFFFFFE;
    const uint16_t sr = be16(data + 68);
    const int32_t budget = be16(data + 70) + 1;
    const int level = data[72] & 7;
    const uint8_t* program = data + M68000_PROGRAM_HEADER;
    const size_t length = size - M68000_PROGRAM_HEADER;
    if (pc >= 0xC00000 && pc < 0xC00000 + BIOS_ROM_SIZE) {
        for (size_t i = 0; i < length && pc - 0xC00000 + i < BIOS_ROM_SIZE; ++i)
            mem.bios_rom[(pc - 0xC00000 + i) ^ 1] = program[i];
    } else {
        for (size_t i = 0; i < length && i < PRG_RAM_SIZE; ++i)
            mem.prg_ram[((pc + i) & (PRG_RAM_SIZE - 1)) ^ 1] = program[i];
    }
    m68000_build_table();
    m68000_put_sr(sr);
    for (int r = 0; r < 16; ++r) m68k.r[r] = be32(data + 4 * r);
    m68k.other_sp = m68k.r[15] ^ 0x8000;
    m68000_jump(pc);
    m68000_raise_irq(level);

    int32_t left = budget;
    for (int traps = 0; left > 0 && traps < TRAPS_MAX; ++traps) {
        left -= m68000_run(left);
        const uint32_t trap = m68k.exit_opcode;
        m68k.exit_opcode = 0;
        if (trap == 0 || trap == TRAP_EXIT) break;  // the exit trap would end the process
        if (trap == TRAP_LOAD_FILES) bios_load_request();
        if (trap == TRAP_CDDA) cdda_command();
    }
    // The next opcode word lies in a code buffer (its guard included: an
    // instruction at the last word may have read its extension words from
    // there) at an even address. Any fetch past the buffer is
    // AddressSanitizer's to report.
    const bool ok = (inside(m68k.pc, mem.prg_ram, PRG_RAM_SIZE + FETCH_GUARD, 2) ||
                     inside(m68k.pc, mem.bios_rom, BIOS_ROM_SIZE + FETCH_GUARD, 2)) &&
                    ((m68k.pc - m68k.membase) & 1) == 0;
    return ok ? 1 : -1;
}

int feed_z80_program(const uint8_t* data, size_t size) {
    if (size < Z80_PROGRAM_HEADER) return 0;
    std::memset(mem.z80_ram, 0, Z80_RAM_SIZE);
    z80_reset();
    sound_cpu_attach();
    sound_cpu_latches_clear();
    ym2610_setup(ym2610_irq);
    ym2610_power_on();

    const uint16_t pc = le16(data);
    const uint8_t* program = data + Z80_PROGRAM_HEADER;
    const size_t length = size - Z80_PROGRAM_HEADER;
    for (size_t i = 0; i < length && i < Z80_RAM_SIZE; ++i)
        mem.z80_ram[(pc + i) & (Z80_RAM_SIZE - 1)] = program[i];
    Z80Context& z = z80_context;
    z80_set_pc(pc);
    z80_set_sp(le16(data + 2));
    z.A = data[5];
    z.F = data[4];
    z.BC.w = le16(data + 6);
    z.DE.w = le16(data + 8);
    z.HL.w = le16(data + 10);
    z.IX.w = le16(data + 12);
    z.IY.w = le16(data + 14);
    z.int_mode = data[16] & 3;
    if (z.int_mode == 3) z.int_mode = 1;
    if (data[16] & 4) z.int_flags |= Z80_IFF1 | Z80_IFF2;
    const uint8_t command = data[17];
    const int32_t budget = le16(data + 18) + 1;

    // Four slices as scan lines give them, with the sound command and the
    // chip's timer between them.
    for (int slice = 0; slice < 4; ++slice) {
        if (slice == 1 && command) sound_command_write(command);
        z80_run(budget / 4 + 1);
        timer_tick();
    }
    const bool ok = inside(z.pc, mem.z80_ram, Z80_RAM_SIZE, 1) &&
                    inside(z.sp, mem.z80_ram, Z80_RAM_SIZE, 1) && z.pc_base == mem.z80_ram &&
                    z.sp_base == mem.z80_ram;
    return ok ? 1 : -1;
}
