// Game data sources: a folder, a zip archive or an ISO 9660 image.
#pragma once
#include <cstddef>
#include <cstdint>

enum class SourceMode : int { Raw = 0, Zip = 1, Iso = 2 };

void source_open(const char* game_path);
void source_close();
int32_t file_open(const char* name, int attempt);
int32_t file_read(uint8_t* buffer, int32_t count);
void file_close();
