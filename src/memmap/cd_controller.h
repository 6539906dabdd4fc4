// The CD-ROM controller's registers, DMA and the upload-area state.
#pragma once
#include <array>
#include <cstdint>

extern std::array<uint16_t, 256> cd_regs;

extern uint8_t dma_mode;
extern uint8_t dma_type;
extern uint32_t dma_address_a;
extern uint32_t dma_address_b;
extern uint32_t dma_count;
extern uint16_t dma_fill_value;

// Upload window state, shared with the address map.
extern uint8_t upload_depth;
extern std::array<uint8_t, 256> upload_area_stack;
extern std::array<uint8_t, 256> upload_type;
extern std::array<uint8_t, 16> upload_bank;
extern uint32_t z80_guard_offset;

void cd_reg_write(uint32_t word_address, uint16_t data, uint16_t keep_mask);
// Clears the upload and DMA state as the machine reset does.
void cd_controller_reset();
