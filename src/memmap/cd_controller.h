// The CD-ROM controller's registers, DMA and the upload-area state.
#pragma once
#include <array>
#include <cstdint>

#include "state/machine.h"

// The controller's registers by number r: the odd byte of 68000 address
// 0xFF0000 + 2r (DMA control is 0xFF0061).
enum CdRegister : uint32_t {
    CD_DMA_CONTROL = 0x30,  // 0 clears the DMA, 0x40 runs it
    CD_DMA_ADDRESS_A_HIGH = 0x32,
    CD_DMA_ADDRESS_A_LOW = 0x33,
    CD_DMA_ADDRESS_B_HIGH = 0x34,
    CD_DMA_ADDRESS_B_LOW = 0x35,
    CD_DMA_FILL_VALUE = 0x36,
    CD_DMA_COUNT_HIGH = 0x38,
    CD_DMA_COUNT_LOW = 0x39,
    CD_UPLOAD_TYPE = 0x82,
    CD_SPRITES_DISABLE = 0x88,
    CD_FIX_DISABLE = 0x8A,
    CD_VIDEO_ENABLE = 0x8C,
    CD_AREA_REQUEST_0 = 0x90,  // area requests: 0x90 + area code 0, 1, 3 or 4
    CD_AREA_REQUEST_1 = 0x91,
    CD_AREA_REQUEST_3 = 0x93,
    CD_AREA_REQUEST_4 = 0x94,
    CD_AREA_RELEASE_0 = 0xA0,  // area releases: 0xA0 + area code
    CD_AREA_RELEASE_1 = 0xA1,
    CD_AREA_RELEASE_3 = 0xA3,
    CD_AREA_RELEASE_4 = 0xA4,
    CD_Z80_RESET = 0xC1,  // 0 resets the Z80
    CD_SPRITE_BANK = 0xD0,
    CD_PCM_BANK = 0xD1,
    CD_BANK_3 = 0xD3,  // stored only
};

// What the upload window shows, by the type written to CD_UPLOAD_TYPE.
enum UploadType : uint8_t {
    UPLOAD_SPRITES = 0,
    UPLOAD_PCM = 1,
    UPLOAD_Z80 = 4,
    UPLOAD_FIX = 5,
};

// The controller's state lives in the machine record.
inline constexpr CdControllerState& cd_controller = machine.state.cd;

void cd_reg_write(uint32_t word_address, uint16_t data, uint16_t keep_mask);
// Clears the upload and DMA state as the machine reset does.
void cd_controller_reset();
