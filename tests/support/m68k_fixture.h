// Machine memory for tests of the 68000 and its address map.
#pragma once
#include <cstdint>
#include <initializer_list>

// Allocates the machine's memories when nobody has yet, and clears program
// RAM, the BIOS image, the memory card, the upload targets and the palette.
void m68k_fixture_memory();
// Writes 68000 words into program RAM or the BIOS image (host word order).
void m68k_fixture_words(uint32_t address, std::initializer_list<uint16_t> words);
