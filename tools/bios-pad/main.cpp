// bios-pad: pads any content of up to 512 KiB to a 512 KiB BIOS image whose
// CRC-32 the loader accepts, by setting four bytes at a chosen offset.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "bios_pad.h"
#include "common/memory.h"

// Returns 2 for bad usage and 1 when a file cannot be used, so scripts can tell them apart.
int main(int argc, char** argv) {
    size_t offset = BIOS_ROM_SIZE - 4;
    int arg = 1;
    // The option is recognised only in first place and with a value after it; otherwise the count
    // check below decides.
    if (arg + 1 < argc && std::strcmp(argv[arg], "--offset") == 0) {
        // Base 0 accepts decimal, 0x hexadecimal and leading-zero octal.
        offset = std::strtoul(argv[arg + 1], nullptr, 0);
        arg += 2;
    }
    if (argc - arg != 2) {
        std::fprintf(stderr, "usage: bios-pad [--offset N] CONTENT OUTPUT\n");
        return 2;
    }
    // The last offset allowed is 0x7FFFC, where the four bytes just fit.
    if (offset > BIOS_ROM_SIZE - 4) {
        std::fprintf(stderr, "bios-pad: offset must lie within the first %zu bytes\n",
                     BIOS_ROM_SIZE - 4);
        return 2;
    }
    std::ifstream in(argv[arg], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "bios-pad: cannot read %s\n", argv[arg]);
        return 1;
    }
    std::vector<uint8_t> content((std::istreambuf_iterator<char>(in)), {});
    // Checked here because pad_bios_image silently drops whatever exceeds the image.
    if (content.size() > BIOS_ROM_SIZE) {
        std::fprintf(stderr, "bios-pad: %s is larger than 512 KiB\n", argv[arg]);
        return 1;
    }
    // Content lying under the four patch bytes is overwritten.
    auto image = pad_bios_image(content, offset);
    std::ofstream out(argv[arg + 1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out) {
        std::fprintf(stderr, "bios-pad: cannot write %s\n", argv[arg + 1]);
        return 1;
    }
    return 0;
}
