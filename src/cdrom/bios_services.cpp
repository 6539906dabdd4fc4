// The BIOS's CD file-loading service, answered from the game data source.
#include "cdrom/bios_services.h"

#include <cstring>

#include "common/helpers.h"
#include "common/machine_values.h"
#include "cpu/m68000/m68000.h"
#include "memmap/address_map.h"
#include "sound/cdda.h"
#include "video/loading.h"

namespace {

constexpr int REG_A0 = 8;
constexpr uint32_t RECORD_NAME_MAX = 15;  // the 16th byte keeps the terminator
// A name in the request list that runs on this long without its zero byte
// means the list is damaged: it ends there.
constexpr uint32_t REQUEST_NAME_SCAN_MAX = 256;

uint32_t record_address(int k) {
    return BIOS_FILE_RECORD + BIOS_FILE_RECORD_SIZE * static_cast<uint32_t>(k);
}

// Values the BIOS leaves in its work RAM after a finished load, in order.
struct WorkWrite {
    uint32_t address;
    uint8_t width;  // 1 or 4 bytes
    uint32_t value;
};
constexpr WorkWrite FINISHED_LOAD_WRITES[] = {
    {0x10FE88, 1, 0},    {0x10FDDD, 1, 0},    {0x10F6DB, 1, 1},    {0x10FEC4, 1, 1},
    {0x10F742, 4, 0},    {0x10F746, 4, 0},    {0x10F657, 1, 0},    {0x10F6D9, 1, 1},
    {0x10F6C3, 1, 1},    {0x10F6F6, 1, 0xFF}, {0x10F64B, 1, 0xFF}, {0x10FDDC, 1, 0},
    {0x10FE85, 1, 0xFF},
};

}  // namespace

int bios_copy_request(uint32_t list) {
    for (int k = 0; k < BIOS_FILE_RECORD_COUNT; ++k) {
        uint32_t r = record_address(k);
        for (uint32_t i = 0; i < BIOS_FILE_RECORD_SIZE; i += 2) m68k_write16(r + i, 0);
        m68k_write16(r + 28, 0xFFFF);
    }

    uint32_t at = list & 0xFFFFFF;
    int k = 0;
    // Requests of more than 32 files keep the first 32.
    for (; k < BIOS_FILE_RECORD_COUNT; ++k) {
        if (m68k_read8(at) == 0) break;
        uint32_t length = 0;
        while (length < REQUEST_NAME_SCAN_MAX && m68k_read8(at + length) != 0) ++length;
        if (length == REQUEST_NAME_SCAN_MAX) break;
        const uint32_t r = record_address(k);
        // Names longer than 15 characters are cut to 15.
        uint32_t stored = length < RECORD_NAME_MAX ? length : RECORD_NAME_MAX;
        for (uint32_t i = 0; i < stored; ++i) {
            uint32_t c = m68k_read8(at + i);
            m68k_write8(r + i, c > 0x60 ? c - 0x20 : c);
        }
        rename_object_to_spr(
            stored, [&](size_t i) { return static_cast<char>(m68k_read8(r + i)); },
            [&](size_t i, char c) { m68k_write8(r + static_cast<uint32_t>(i), c); });
        uint32_t bank_at = at + length + 1;
        m68k_write8(r + 16, m68k_read8(bank_at) & 3);
        uint32_t address_at = (bank_at + 2) & ~1u;
        m68k_write32(r + 18, m68k_read32(address_at));
        at = (address_at + 4) & 0xFFFFFF;
    }
    return k;
}

void bios_build_load_list(FileCheck check) {
    load_count = 0;
    for (int k = 0; k < BIOS_FILE_RECORD_COUNT && load_count < LOAD_LIST_MAX; ++k) {
        const uint32_t r = record_address(k);
        char name[17] = {};
        for (uint32_t i = 0; i < 16; ++i) name[i] = static_cast<char>(m68k_read8(r + i));
        if (name[0] == 0) break;
        name[15] = 0;  // a record always keeps a terminated name
        if (char* semicolon = std::strchr(name, ';')) *semicolon = 0;

        LoadEntry& entry = load_list[static_cast<size_t>(load_count)];
        std::memset(entry.name, 0, sizeof entry.name);
        std::memcpy(entry.name, name, std::strlen(name));
        entry.bank = m68k_read8(r + 16) & 3;
        entry.address = m68k_read32(r + 18);
        // A name without a "." has no type: it is read and dropped.
        const char* dot = std::strrchr(entry.name, '.');
        entry.type = dot ? file_type(dot + 1) : FileType::Other;
        check(entry.name);  // a file that is missing still gets its entry
        ++load_count;
    }
}

void bios_load_list(uint32_t list) {
    load_finished = 0;
    if (m68k_read8(list) == 0) return;
    if (m68k_read8(0x10FDDC) != 0) show_loading_screen();
    const uint32_t saved_fd80 = m68k_read8(0x10FD80);
    const uint32_t saved_fdc2 = m68k_read8(0x10FDC2);
    cdda_stop();

    bios_copy_request(list);
    bios_build_load_list(source_file_exists);

    for (int i = 0; i < load_count; ++i) {
        if (!machine_running) return;
        load_entry(i);
    }

    for (const WorkWrite& w : FINISHED_LOAD_WRITES) {
        if (w.width == 1) {
            m68k_write8(w.address, w.value);
        } else {
            m68k_write32(w.address, w.value);
        }
    }
    m68k_write8(0x10FDC2, saved_fdc2);
    m68k_write8(0x10FD80, saved_fd80);
    request_pacing_reset();
    load_finished = 1;
}

void bios_load_request() {
    bios_load_list(m68000_get_reg(REG_A0));
}
