// The console's memories as the machine record holds them.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

constexpr size_t PRG_RAM_SIZE = 0x200000;
constexpr size_t Z80_RAM_SIZE = 0x10000;
constexpr size_t FIX_RAM_SIZE = 0x20000;
constexpr size_t SPR_RAM_SIZE = 0x400000;
constexpr size_t PCM_RAM_SIZE = 0x100000;
constexpr size_t BIOS_ROM_SIZE = 0x80000;
constexpr size_t BACKUP_RAM_SIZE = 8192;

// prg_ram and bios_rom: the 68000 word at even address A is the host 16-bit
// word at byte offset A; the 68000 byte at A is the host byte at A ^ 1.
// The buffers are allocated by the constructor (zero-filled, the code regions
// with their guard, common/memory.h) and never change place: nothing else
// allocates, swaps or frees them. A buffer that could not be allocated is
// null, which memory_allocated() reports. Their contents are emulated state;
// the pointers are not.
struct MachineMemory {
    MachineMemory();
    ~MachineMemory();
    MachineMemory(const MachineMemory&) = delete;
    MachineMemory& operator=(const MachineMemory&) = delete;

    uint8_t* const prg_ram;
    uint8_t* const z80_ram;
    uint8_t* const fix_ram;
    uint8_t* const spr_ram;
    uint8_t* const pcm_ram;
    uint8_t* const bios_rom;
    std::array<uint8_t, BACKUP_RAM_SIZE> backup_ram{};
};
