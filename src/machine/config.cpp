/*
 * Stores one number as text, read back with 0 as fallback and written by atomic replacement.
 */
#include "machine/config.h"

#include <cstdio>

#include "machine/atomic_file.h"

int config_read(const std::string& path) {
    int skin = 0;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        if (std::fscanf(f, "%d", &skin) != 1) skin = 0;  // no number: the value stays 0
        std::fclose(f);
    }
    // As unsigned, -1 becomes huge, so one comparison rejects negatives too.
    if (static_cast<unsigned>(skin) > 9) skin = 0;
    return skin;
}

int config_write(const std::string& path, int skin) {
    char text[16];
    int n = std::snprintf(text, sizeof text, "%d\n", skin);
    return write_file_atomically(path, text, static_cast<size_t>(n));
}
