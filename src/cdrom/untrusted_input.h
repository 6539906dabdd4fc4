// Entry points that feed one untrusted input (a disc image, an IPL.TXT, a
// PAT file, a BIOS request list) through the same code the loader uses.
// The fuzz targets and the seed tests call them; they allocate the machine's
// memories on first use when nobody has.
#pragma once
#include <cstddef>
#include <cstdint>

void feed_iso_image(const uint8_t* data, size_t size);
void feed_ipl_text(const uint8_t* data, size_t size);
void feed_pat_file(const uint8_t* data, size_t size);
void feed_bios_request(const uint8_t* data, size_t size);
