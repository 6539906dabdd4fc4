// Emulated memories for tests that run without a BIOS file.
#pragma once

// The machine at power-on: every memory cleared, every unit reset.
void test_memory_reset();
