// Entry points that run one untrusted program on a CPU of the console with
// the console's own memories and glue: the 68000 with its address map, the
// BIOS services its trap words call and its interrupts; the Z80 with its
// ports, latches and the sound chip. The fuzz targets and the seed tests
// call them.
#pragma once
#include <cstddef>
#include <cstdint>

// Input: D0-D7, A0-A7 (32 bits each, big-endian), PC (32 bits), SR (16),
// the cycle budget (16 bits, at most 65535 cycles), an interrupt level (low
// three bits of a byte), then the program, stored in the 68000's byte order
// from the PC on (in program RAM, wrapping at its end, or in the BIOS image).
constexpr size_t M68000_PROGRAM_HEADER = 16 * 4 + 4 + 2 + 2 + 1;
// Input: PC, SP, AF, BC, DE, HL, IX, IY (16 bits each, little-endian), the
// interrupt mode and flip-flops (one byte: bits 1-0 the mode, bit 2 IFF1), a
// sound command (one byte, 0 for none), the cycle budget (16 bits), then the
// program, stored from the PC on (wrapping at the end of Z80 RAM).
constexpr size_t Z80_PROGRAM_HEADER = 8 * 2 + 1 + 1 + 2;

// Each returns 1 when the program ran and the CPU's program counter (and
// stack, for the Z80) ended inside its memory, as every load of them must
// keep them; -1 when it did not; 0 for an input too short to run.
int feed_m68000_program(const uint8_t* data, size_t size);
int feed_z80_program(const uint8_t* data, size_t size);
