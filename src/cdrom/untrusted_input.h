// Entry points that feed one untrusted input (a disc image, an IPL.TXT, a
// PAT file, a BIOS request list) through the same code the loader uses.
// The fuzz targets and the seed tests call them.
#pragma once
#include <cstddef>
#include <cstdint>

// Each returns what it made of the input: 1 when the image opened, the
// number of IPL.TXT entries, of PAT pieces, of BIOS file records.
int feed_iso_image(const uint8_t* data, size_t size);
int feed_ipl_text(const uint8_t* data, size_t size);
int feed_pat_file(const uint8_t* data, size_t size);
int feed_bios_request(const uint8_t* data, size_t size);
