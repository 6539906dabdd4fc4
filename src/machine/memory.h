// The BIOS image and the memory card, read at start and the card written at exit.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "common/memory.h"

constexpr uint32_t BIOS_CRC = 0xDF9DE490;

// Set once "backup.bin" has been read into backup_ram, or found missing (a
// new card); until then, and for ever when the file exists but could not be
// read, the stored card must not be overwritten.
extern bool backup_loaded;

struct BiosPatch {
    uint32_t offset;
    uint16_t word;
};
extern const std::array<BiosPatch, 11> bios_patch_table;

constexpr size_t BIOS_WORK_AREA_SIZE = 0xD00;  // 0x10F300-0x10FFFF
// In the 68000's own byte order: byte i is the 68000 byte at 0x10F300 + i.
extern const std::array<uint8_t, BIOS_WORK_AREA_SIZE> bios_work_area_image;


int memory_init();
void memory_shutdown();

