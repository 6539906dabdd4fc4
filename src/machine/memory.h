// The BIOS image and the memory card, read at start and the card written at exit.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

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

// Which BIOS memory_init installed: the console's own (patched), the
// project's own (from kelvo.bin or built in, never patched), or none.
enum class BiosKind { None, Console, Own };
extern BiosKind bios_kind;
// Why memory_init refused kelvo.bin (empty when it did not).
extern std::string bios_refusal;

// The project's own BIOS carries this text at this offset (68000 view).
constexpr uint32_t OWN_BIOS_SIGNATURE_OFFSET = 0x100;
constexpr char OWN_BIOS_SIGNATURE[] = "KELVO/2X OWN BIOS";
// True when the image (in host word order) is the project's own BIOS.
bool bios_is_own(const uint8_t* image);

// Reads "backup.bin" and the BIOS: the home folder's kelvo.bin when there is
// one (refused with bios_refusal set when it is not a BIOS the emulator
// runs), otherwise the built-in BIOS.
int memory_init();
void memory_shutdown();
