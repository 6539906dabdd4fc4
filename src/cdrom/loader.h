// IPL.TXT and the typed game files.
#pragma once
#include <cstdint>

extern int32_t load_finished;

int boot_load();
void load_entry(int index);
