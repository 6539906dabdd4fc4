// Replacing a file so that a crash or a full disk never loses the old one.
#pragma once
#include <cstddef>
#include <string>

// Writes data to a temporary file beside the file that path names (through
// any symbolic links, which stay as they are), flushes it, and renames it
// over that file, which keeps its permissions (and its owner where that can
// be given). With keep_rest, the bytes the old file holds past size are
// copied after data, so a longer file is not cut. A file that exists but
// may not be written is left alone. Returns 1 on success; on failure returns
// 0 with errno telling why, the old file whole and no temporary file left.
int write_file_atomically(const std::string& path, const void* data, size_t size,
                          bool keep_rest = false);
