// CD audio commands from the 68000 side.
#include "machine/cdda_commands.h"

#include <cstdint>

#include "common/memory.h"
#include "cpu/m68000/m68000.h"
#include "memmap/address_map.h"
#include "sound/cdda.h"

namespace {

// The BIOS keeps here the 68000 address of the two-byte mailbox.
constexpr uint32_t MAILBOX_POINTER = 0x10F6EA;
// The Z80 RAM window: one Z80 byte per 68000 word.
constexpr uint32_t Z80_WINDOW = 0xE00000;

// The z80_ram offset that the 68000 address reaches through the window.
uint32_t mailbox_index(uint32_t address) {
    return ((address - Z80_WINDOW) >> 1) & 0xFFFF;
}

void clear_mailbox(uint32_t i) {
    mem.z80_ram[i] = 0;
    mem.z80_ram[(i + 1) & 0xFFFF] = 0;
}

}  // namespace

void cdda_poll() {
    const uint32_t p = m68k_read32(MAILBOX_POINTER);
    if (p == 0) return;
    const uint32_t i = mailbox_index(p);
    const uint8_t command = mem.z80_ram[i];
    const uint8_t argument = mem.z80_ram[(i + 1) & 0xFFFF];
    clear_mailbox(i);
    cdda_execute(command, argument);
}

void cdda_command() {
    const uint32_t d = m68000_get_reg(0);
    const uint8_t command = static_cast<uint8_t>(d >> 8);
    const uint8_t argument = static_cast<uint8_t>(d);
    // The BIOS work area as the BIOS's own routine leaves it.
    if (!(command & 2)) {
        m68k_write8(0x10F64B, argument);
        m68k_write8(0x10F6F8, argument);
        m68k_write8(0x10F6F7, command);
    }
    m68k_write8(0x10F6F6, command);
    cdda_execute(command, argument);
    const uint32_t p = m68k_read32(MAILBOX_POINTER);
    if (p == 0) return;
    m68k_write8(0x10F678, 1);
    if (command <= 7) clear_mailbox(mailbox_index(p));
}
