// Minimal stand-in until the CD controller lands: registers only store.
#include "memmap/cd_controller.h"

std::array<uint16_t, 256> cd_regs{};
uint8_t dma_mode = 0;
uint8_t dma_type = 15;
uint32_t dma_address_a = 0;
uint32_t dma_address_b = 0;
uint32_t dma_count = 0;
uint16_t dma_fill_value = 0;
uint8_t upload_depth = 0;
std::array<uint8_t, 256> upload_area_stack{};
std::array<uint8_t, 256> upload_type{};
std::array<uint8_t, 16> upload_bank{};
uint32_t z80_guard_offset = 0;

void cd_reg_write(uint32_t word_address, uint16_t data, uint16_t keep_mask) {
    if (word_address < (0xFF0000 >> 1)) return;
    uint16_t& r = cd_regs[word_address & 0xFF];
    r = static_cast<uint16_t>((r & keep_mask) | (data & ~keep_mask));
}

void cd_controller_reset() {
    upload_type.fill(0);
    upload_area_stack.fill(0);
    upload_bank.fill(0);
    upload_depth = 0;
    dma_type = 15;
    dma_mode = 0;
    dma_address_a = dma_address_b = dma_count = 0;
    dma_fill_value = 0;
}
