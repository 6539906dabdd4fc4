// Makes BIOS images for tests and the stand-in BIOS: any content padded to
// 512 KiB whose CRC-32 is the one the loader accepts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Sets the four bytes at patch_offset so that the standard CRC-32 of image
// becomes target. The image must hold at least patch_offset + 4 bytes.
void force_crc32(std::vector<uint8_t>& image, size_t patch_offset, uint32_t target);

// Pads content (at most 512 KiB) with zeros to 512 KiB and forces its CRC-32
// to the accepted BIOS CRC, by default through the last four bytes.
std::vector<uint8_t> pad_bios_image(const std::vector<uint8_t>& content,
                                    size_t patch_offset = 0x80000 - 4);
