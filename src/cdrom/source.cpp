// Minimal stand-in until the game data sources land.
#include "cdrom/source.h"

void source_open(const char*) {}
void source_close() {}
int32_t file_open(const char*, int) { return -1; }
int32_t file_read(uint8_t*, int32_t) { return 0; }
void file_close() {}
