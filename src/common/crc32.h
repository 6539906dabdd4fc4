// The standard CRC-32 (zlib's and PNG's), for files this program checks.
#pragma once
#include <cstddef>
#include <cstdint>

uint32_t crc32_of(const uint8_t* data, size_t size);
