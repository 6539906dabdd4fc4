// Minimal stand-in until the loader lands.
#include "cdrom/loader.h"

int32_t load_finished = 0;

int boot_load() { return 0; }
void load_entry(int) {}
