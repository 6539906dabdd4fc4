// IPL.TXT and the typed game files: the start-up list of a disc and the
// loader that stores each file by its type.
#include "cdrom/loader.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "cdrom/source.h"
#include "common/helpers.h"
#include "common/machine_values.h"
#include "common/memory.h"
#include "memmap/address_map.h"
#include "video/loading.h"
#include "video/palette.h"
#include "video/tiles.h"

std::array<LoadEntry, LOAD_LIST_MAX> load_list{};
int32_t load_count = 0;

namespace {

constexpr size_t IPL_LINE_MAX = 31;  // characters, including the CR
constexpr size_t NAME_MAX = 15;
constexpr uint32_t Z80_RESET_REGISTER = 0xFF0183;
constexpr uint32_t TITLE_PALETTE_BYTES = 1440;  // 45 palettes of 16 words
constexpr uint32_t TITLE_TILE_BYTES = 5760;     // 45 sprite tiles

uint32_t hex_digit(char c) {
    if (c >= '1' && c <= '9') return static_cast<uint32_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<uint32_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<uint32_t>(c - 'A' + 10);
    return 0;  // "0" and any stray character
}

enum class LineResult { Ok, Stop };

// One line without its line feed. The fields run to the first CR; missing
// fields are empty (0). Names that are empty or longer than 15 characters
// end the list.
LineResult parse_line(std::string_view line, LoadEntry& entry) {
    size_t cr = line.find('\r');
    if (cr != std::string_view::npos) line = line.substr(0, cr);
    size_t comma1 = line.find(',');
    std::string_view name = line.substr(0, comma1);
    std::string_view bank_field, address_field;
    if (comma1 != std::string_view::npos) {
        std::string_view rest = line.substr(comma1 + 1);
        size_t comma2 = rest.find(',');
        bank_field = rest.substr(0, comma2);
        if (comma2 != std::string_view::npos) address_field = rest.substr(comma2 + 1);
    }
    if (name.empty() || name.size() > NAME_MAX) {
        std::printf("IPL.TXT: bad file name in line \"%.*s\", the list ends here\n",
                    static_cast<int>(line.size()), line.data());
        return LineResult::Stop;
    }

    std::memset(entry.name, 0, sizeof entry.name);
    for (size_t i = 0; i < name.size(); ++i) entry.name[i] = ascii_upper(name[i]);
    size_t n = name.size();
    rename_object_to_spr(
        n, [&](size_t i) { return entry.name[i]; }, [&](size_t i, char c) { entry.name[i] = c; });
    entry.type = file_type(n >= 3 ? entry.name + n - 3 : entry.name);

    uint32_t bank = 0;
    for (char c : bank_field) bank = bank * 10 + static_cast<uint32_t>(c - '0');
    entry.bank = bank & 3;
    uint32_t address = 0;
    for (char c : address_field) address = address * 16 + hex_digit(c);
    entry.address = address;
    return LineResult::Ok;
}

void copy_into(uint8_t* memory, uint64_t size, uint64_t start, const uint8_t* src, uint32_t count,
               bool& whole) {
    uint32_t n = fitting(start, count, size);
    if (n < count) whole = false;
    if (n) std::memcpy(memory + start, src, n);
}

// The bytes of a file, from its start, that can land anywhere in its
// memory; the rest of the file is never read. A patch file is read up to
// the size of Z80 RAM, which its records patch; a file of no known type is
// dropped unread.
uint64_t useful_bytes(const LoadEntry& entry) {
    const uint64_t a = entry.address;
    const uint64_t b = entry.bank;
    auto room = [](uint64_t start, uint64_t size) { return start < size ? size - start : 0; };
    switch (entry.type) {
        case FileType::Prg:
        case FileType::AType:
            return room(a, PRG_RAM_SIZE);
        case FileType::Fix:
            return room(a >> 1, FIX_RAM_SIZE);
        case FileType::Spr:
            return room(a + b * 0x100000, SPR_RAM_SIZE);
        case FileType::Z80:
            return room(a >> 1, Z80_RAM_SIZE);
        case FileType::Pcm:
            return room((a >> 1) + b * 0x80000, PCM_RAM_SIZE);
        case FileType::Pat:
            return Z80_RAM_SIZE;
        case FileType::Other:
            return 0;
    }
    return 0;
}

void load_title_picture() {
    char name[16];
    std::snprintf(name, sizeof name, "TITLE_%c.SYS", 'J');  // the console runs as Japan
    if (file_open(name, 0) < 0) return;
    const int bank = palette_bank & 1;
    auto* palette_bytes = reinterpret_cast<uint8_t*>(palette_ram[bank]);
    file_read(palette_bytes, TITLE_PALETTE_BYTES);
    int32_t got = file_read(mem.spr_ram, TITLE_TILE_BYTES);
    file_close();
    if (got <= 0) return;
    for (uint32_t i = 0; i < TITLE_PALETTE_BYTES / 2; ++i) {
        uint16_t w = palette_ram[bank][i];
        w = static_cast<uint16_t>((w >> 8) | (w << 8));  // the file holds them big-endian
        palette_ram[bank][i] = w;
        host_palette[bank][i] = colour_table[w & 0x7FFF];
    }
    convert_sprite_tiles(mem.spr_ram, 0, static_cast<uint32_t>(got));
    build_title_picture();
    std::memset(mem.spr_ram, 0, SPR_RAM_SIZE);
    sprite_tile_used.fill(0);
}

}  // namespace

void transfer_area_attach() {
    transfer_area = mem.prg_ram ? mem.prg_ram + TRANSFER_AREA_ADDRESS : nullptr;
}

FileType file_type(const char* ext) {
    if (strncasecmp(ext, "PRG", 3) == 0) return FileType::Prg;
    if (strncasecmp(ext, "FIX", 3) == 0) return FileType::Fix;
    if (strncasecmp(ext, "SPR", 3) == 0) return FileType::Spr;
    if (strncasecmp(ext, "Z80", 3) == 0) return FileType::Z80;
    if (strncasecmp(ext, "PCM", 3) == 0) return FileType::Pcm;
    if (strncasecmp(ext, "PAT", 3) == 0) return FileType::Pat;
    if (ext[0] == 'A') return FileType::AType;
    return FileType::Other;
}

bool source_file_exists(const char* name) {
    if (file_open(name, 0) < 0) return false;
    file_close();
    return true;
}

int32_t ipl_parse(const char* text, size_t length, FileCheck check) {
    load_count = 0;
    if (!text || length == 0) return 0;
    const char* nul = static_cast<const char*>(std::memchr(text, 0, length));
    if (nul) length = static_cast<size_t>(nul - text);
    std::string_view all(text, length);
    load_count = 0;
    size_t pos = 0;
    while (pos < all.size()) {
        size_t lf = all.find('\n', pos);
        if (lf == std::string_view::npos) break;  // a last line without a line feed
        std::string_view line = all.substr(pos, lf - pos);
        if (line.size() < 3) break;
        if (line.size() > IPL_LINE_MAX) {
            std::printf("IPL.TXT: line longer than %u characters, the list ends here\n",
                        static_cast<unsigned>(IPL_LINE_MAX));
            break;
        }
        if (load_count == LOAD_LIST_MAX) {
            std::printf("IPL.TXT: more than %d files, the rest are left out\n", LOAD_LIST_MAX);
            break;
        }
        LoadEntry& entry = load_list[static_cast<size_t>(load_count)];
        if (parse_line(line, entry) != LineResult::Ok) break;
        if (!check(entry.name)) break;
        ++load_count;
        pos = lf + 1;
    }
    return load_count;
}

int boot_load() {
    load_finished = 0;
    show_loading_screen();
    transfer_area_attach();
    if (!transfer_area) return 0;

    for (int attempt = 0;; ++attempt) {
        std::memset(transfer_area, 0, TRANSFER_AREA_SIZE);
        int32_t size = file_open("IPL.TXT", attempt);
        if (size < 0) return 0;
        // The text must fit the transfer area with a terminating zero byte;
        // what lies beyond is not read.
        int32_t want = std::min<int32_t>(size, TRANSFER_AREA_SIZE - 1);
        if (size > want) {
            std::printf("IPL.TXT: longer than %u bytes, the rest is ignored\n",
                        TRANSFER_AREA_SIZE - 1);
        }
        int32_t got = want > 0 ? file_read(transfer_area, want) : 0;
        file_close();
        load_count = 0;
        if (got > 0) {
            ipl_parse(reinterpret_cast<const char*>(transfer_area), static_cast<size_t>(got),
                      source_file_exists);
        }
        if (load_count > 0) break;
    }

    load_title_picture();

    m68k_write8(0x10FDDC, 1);
    for (int i = 0; i < load_count; ++i) {
        if (!machine_running) return 1;
        load_entry(i);
    }
    m68k_write8(0x10FDDC, 0);
    m68k_write32(0x10F690, 0);
    load_finished = 1;
    request_pacing_reset();
    return 1;
}

void load_entry(int index) {
    if (index < 0 || index >= load_count || index >= LOAD_LIST_MAX) return;
    transfer_area_attach();
    if (!transfer_area) return;
    const LoadEntry& entry = load_list[static_cast<size_t>(index)];
    if (entry.type == FileType::Z80) m68k_write8(Z80_RESET_REGISTER, 0);
    int32_t size = file_open(entry.name, 0);
    if (size == -1) return;
    std::printf("Loading File: %s(%d)\n", entry.name, size);
    // Only what can land in the file's memory is read (and inflated, from a
    // zip archive): a file that claims more stops where its memory ends.
    const uint64_t useful = useful_bytes(entry);
    uint32_t offset = 0;
    bool whole = static_cast<uint64_t>(size) <= useful;
    while (machine_running && offset < useful) {
        const auto want =
            static_cast<int32_t>(std::min<uint64_t>(TRANSFER_AREA_SIZE, useful - offset));
        int32_t n = file_read(transfer_area, want);
        if (n <= 0) break;
        if (!store_chunk(index, offset, static_cast<uint32_t>(n))) whole = false;
        offset += static_cast<uint32_t>(n);
    }
    file_close();
    if (!whole && entry.type != FileType::Other) {
        std::printf("Loading File: %s does not fit its memory; the part outside was dropped\n",
                    entry.name);
    }
    if (machine_running && entry.type == FileType::Z80) m68k_write8(Z80_RESET_REGISTER, 0xFF);
}

bool store_chunk(int index, uint32_t offset, uint32_t count) {
    if (index < 0 || index >= LOAD_LIST_MAX || !transfer_area) return true;
    const LoadEntry& entry = load_list[static_cast<size_t>(index)];
    count = std::min(count, TRANSFER_AREA_SIZE);
    const uint64_t a = entry.address;
    const uint64_t b = entry.bank;
    bool whole = true;
    switch (entry.type) {
        case FileType::Prg:
        case FileType::AType: {
            // Program RAM keeps the 68000's words in host order: swap each
            // pair on the way. The piece is taken out first, since a program
            // may be loaded over the transfer area itself.
            uint8_t piece[TRANSFER_AREA_SIZE];
            std::memcpy(piece, transfer_area, count);
            const uint64_t dest = a + offset;
            uint32_t pairs = count & ~1u;
            uint32_t n = fitting(dest, pairs, PRG_RAM_SIZE) & ~1u;
            if (n < pairs) whole = false;
            for (uint32_t i = 0; i < n; i += 2) {
                mem.prg_ram[dest + i] = piece[i + 1];
                mem.prg_ram[dest + i + 1] = piece[i];
            }
            break;
        }
        case FileType::Fix: {
            const uint64_t start = (a >> 1) + offset;
            uint32_t n = fitting(start, count, FIX_RAM_SIZE);
            copy_into(mem.fix_ram, FIX_RAM_SIZE, start, transfer_area, count, whole);
            // Whole tiles only, so the conversion stays inside fix RAM.
            uint32_t room = static_cast<uint32_t>(
                (FIX_RAM_SIZE - std::min<uint64_t>(start, FIX_RAM_SIZE)) & ~31u);
            n = std::min(n, room);
            if (n) convert_fix_tiles(mem.fix_ram, static_cast<uint32_t>(2 * start), n);
            break;
        }
        case FileType::Spr: {
            const uint64_t start = a + b * 0x100000 + offset;
            uint32_t n = fitting(start, count, SPR_RAM_SIZE);
            copy_into(mem.spr_ram, SPR_RAM_SIZE, start, transfer_area, count, whole);
            if (n) convert_sprite_tiles(mem.spr_ram, static_cast<uint32_t>(start), n);
            break;
        }
        case FileType::Z80:
            copy_into(mem.z80_ram, Z80_RAM_SIZE, (a >> 1) + offset, transfer_area, count, whole);
            break;
        case FileType::Pcm:
            copy_into(mem.pcm_ram, PCM_RAM_SIZE, (a >> 1) + b * 0x80000 + offset, transfer_area,
                      count, whole);
            break;
        case FileType::Pat:
            pat_apply(transfer_area, count, entry.address, entry.bank);
            break;
        case FileType::Other:
            break;
    }
    return whole;
}

void pat_apply(uint8_t* piece, uint32_t count, uint32_t address, uint32_t bank) {
    for (uint32_t i = 0; i + 1 < count; i += 2) std::swap(piece[i], piece[i + 1]);
    const uint32_t base = ((address + bank * 0x100000) >> 8) & 0xFFFF;
    uint8_t* z = mem.z80_ram;
    // Bytes that would land past the end of Z80 RAM are dropped.
    auto put = [z](uint32_t at, uint32_t value) {
        if (at < Z80_RAM_SIZE) z[at] = static_cast<uint8_t>(value);
    };
    auto word = [piece](uint32_t at) -> uint32_t { return piece[at] | (piece[at + 1] << 8); };
    // Records are taken while a whole one lies inside the piece; each piece
    // is walked from its own start.
    for (uint32_t p = 0; p + 10 <= count; p += 10) {
        uint32_t w0 = word(p), w1 = word(p + 2), w2 = word(p + 4), w3 = word(p + 6),
                 w4 = word(p + 8);
        if (w0 == 0) break;
        uint32_t s1 = (base + w1) >> 1;
        uint32_t e1 = ((base + w2) >> 1) - 1;
        put(w0, s1 & 0xFF);
        put(w0 + 1, (s1 >> 8) & 0xFF);
        put(w0 + 2, e1 & 0xFF);
        put(w0 + 3, (e1 >> 8) & 0xFF);
        if (w3 != 0 && w4 != 0) {
            uint32_t s2 = (base + w3) >> 1;
            uint32_t e2 = ((base + w4) >> 1) - 1;
            put(w0 + 5, s2 & 0xFF);
            put(w0 + 6, (s2 >> 8) & 0xFF);
            put(w0 + 7, e2 & 0xFF);
            put(w0 + 8, (e2 >> 8) & 0xFF);
        }
    }
}
