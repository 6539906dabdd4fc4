// The CD-ROM controller and the latches between the 68000 and the rest as
// the machine record holds them.
#pragma once
#include <array>
#include <cstdint>

// The DMA's modes and copy types.
constexpr uint8_t DMA_MODE_FILL = 1;
constexpr uint8_t DMA_MODE_COPY = 2;
constexpr uint8_t DMA_COPY_PROGRAM = 0;
constexpr uint8_t DMA_COPY_FIX = 1;
constexpr uint8_t DMA_COPY_SPRITES = 2;
constexpr uint8_t DMA_COPY_Z80 = 3;
constexpr uint8_t DMA_COPY_WORDS = 6;  // through the address map
constexpr uint8_t DMA_TYPE_NONE = 15;

// The controller's state: its registers, the DMA engine and the upload
// window's bookkeeping (memmap/cd_controller.cpp, shared with the address map).
struct CdControllerState {
    std::array<uint16_t, 256> regs{};
    uint32_t dma_address_a = 0, dma_address_b = 0, dma_count = 0;
    uint32_t z80_guard_offset = 0;
    uint16_t dma_fill_value = 0;
    uint8_t dma_mode = 0, dma_type = DMA_TYPE_NONE;
    uint8_t upload_depth = 0;
    std::array<uint8_t, 256> upload_area_stack{};
    std::array<uint8_t, 256> upload_type{};
    std::array<uint8_t, 16> upload_bank{};
};

// The controller registers as the 68000 reads them, and the buttons as last
// read (for the edges; memmap/input.cpp).
struct InputState {
    uint32_t last_raw_buttons = 0;
    uint8_t p1 = 0xFF, p2 = 0xFF, system = 0x0F;
};

// The latches between the 68000 and the Z80 (memmap/sound_cpu.cpp).
struct SoundLatchState {
    uint8_t command = 0, reply = 0, command_pending = 0;
};

// The latches between the 68000 and the rest: controllers, the Z80's command
// and reply, the game's copy of the vector table.
struct LatchState {
    InputState input;
    SoundLatchState sound;
    std::array<uint8_t, 256> game_vector_copy{};
};
