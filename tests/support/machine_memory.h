// Emulated memories for tests that run without a BIOS file.
#pragma once

// Allocates (once) and zero-fills every buffer of the machine's memory.
void test_memory_reset();
