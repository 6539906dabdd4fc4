// Replacing a file so that a crash or a full disk never loses the old one.
#pragma once
#include <cstddef>
#include <string>

// Writes data to a temporary file in the same folder, flushes it, then
// renames it over path. Returns 1 on success; on failure the old file is
// left whole and the temporary file is removed.
int write_file_atomically(const std::string& path, const void* data, size_t size);
