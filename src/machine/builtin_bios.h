// The project's own BIOS, built from bios/ into the program: the first bytes
// of its 512 KiB image, in the same word order as a kelvo.bin (the rest of
// the image is zero).
#pragma once
#include <cstddef>
#include <cstdint>

extern const uint8_t builtin_bios_image[];
// 0 when the program was built without a 68000 assembler: no built-in BIOS.
extern const size_t builtin_bios_image_size;
