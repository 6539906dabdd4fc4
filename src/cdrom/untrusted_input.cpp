#include "cdrom/untrusted_input.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cdrom/bios_services.h"
#include "cdrom/loader.h"
#include "cdrom/source.h"
#include "common/memory.h"

namespace {

void ensure_memory() {
    transfer_area_attach();
}

bool every_file_exists(const char*) {
    return true;
}

}  // namespace

int feed_iso_image(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<uint8_t> copy(data, data + size);
    FILE* f = fmemopen(copy.data(), copy.size(), "rb");
    IsoImage* image = iso_open_stream(f);
    if (!image) return 0;
    static const char* const names[] = {"IPL.TXT", "SUB/FILE.BIN", "a\\b/c", "..", "X"};
    uint8_t buffer[3000];
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (const char* name : names) {
            int32_t n = iso_find(image, name, attempt);
            // A bounded number of pieces: a damaged size can claim gigabytes.
            for (int piece = 0; n > 0 && piece < 8; ++piece) {
                if (iso_read(image, buffer, sizeof buffer) <= 0) break;
            }
        }
    }
    iso_close(image);
    return 1;
}

int feed_ipl_text(const uint8_t* data, size_t size) {
    ensure_memory();
    std::vector<char> text(data, data + size);
    ipl_parse(text.data(), text.size(), every_file_exists);
    for (int i = 0; i < load_count; ++i) {
        // Store one piece of every listed file at its destination.
        std::memset(transfer_area, 0x5A, TRANSFER_AREA_SIZE);
        store_chunk(i, 0, TRANSFER_AREA_SIZE);
        store_chunk(i, 0x7FFFF800, TRANSFER_AREA_SIZE);
    }
    return load_count;
}

int feed_pat_file(const uint8_t* data, size_t size) {
    ensure_memory();
    // The first four bytes choose the PAT file's bank and address.
    uint32_t address = 0, bank = 0;
    if (size >= 4) {
        address = (data[0] << 16) | (data[1] << 8) | data[2];
        bank = data[3] & 3;
        data += 4;
        size -= 4;
    }
    int pieces = 0;
    for (size_t at = 0; at < size; at += TRANSFER_AREA_SIZE, ++pieces) {
        uint32_t n = static_cast<uint32_t>(std::min<size_t>(size - at, TRANSFER_AREA_SIZE));
        std::memcpy(transfer_area, data + at, n);
        pat_apply(transfer_area, n, address, bank);
    }
    return pieces;
}

int feed_bios_request(const uint8_t* data, size_t size) {
    ensure_memory();
    // The list stands near the end of program RAM, so that a list without
    // its end runs on past it.
    constexpr uint32_t LIST = 0x1FF000;
    size_t n = std::min<size_t>(size, PRG_RAM_SIZE - LIST);
    for (size_t i = 0; i < n; ++i) mem.prg_ram[(LIST + i) ^ 1] = data[i];
    int records = bios_copy_request(LIST);
    bios_build_load_list(every_file_exists);
    for (size_t i = 0; i < n; ++i) mem.prg_ram[(LIST + i) ^ 1] = 0;
    return records;
}
