// "kelvogp2x.cfg": the skin number.
#pragma once
#include <string>

// Reads the skin number; 0 when the file is missing or the value is outside 0..9.
int config_read(const std::string& path);
// Replaces the file atomically with "%d\n"; returns 1 on success.
int config_write(const std::string& path, int skin);
