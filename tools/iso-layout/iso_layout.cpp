// iso-layout IN.iso OUT LAYOUT
//
// Rewrites a plain ISO 9660 image (2048-byte sectors) into one of the sector
// layouts a disc image may come in:
//   1  groups of 27 sectors, each group 27 * 2352 bytes after the last
//   2  2352-byte raw sectors, mode 1 (sync, header, data, zeroed EDC/ECC)
//   3  2352-byte raw sectors, mode 2 form 1 (sync, header, subheader, data)
//   4  2336-byte sectors (subheader, data, zeroed EDC/ECC)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

uint8_t bcd(unsigned v) {
    return static_cast<uint8_t>(((v / 10) << 4) | (v % 10));
}

void header(uint8_t* out, unsigned sector, uint8_t mode) {
    static const uint8_t sync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::memcpy(out, sync, 12);
    unsigned lba = sector + 150;  // the first sector sits at 00:02:00
    out[12] = bcd(lba / (75 * 60));
    out[13] = bcd((lba / 75) % 60);
    out[14] = bcd(lba % 75);
    out[15] = mode;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s IN.iso OUT LAYOUT(1-4)\n", argv[0]);
        return 2;
    }
    int layout = std::atoi(argv[3]);
    if (layout < 1 || layout > 4) {
        std::fprintf(stderr, "layout must be 1, 2, 3 or 4\n");
        return 2;
    }
    FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<uint8_t> image;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
        image.insert(image.end(), chunk, chunk + n);
    std::fclose(in);
    image.resize((image.size() + 2047) / 2048 * 2048, 0);
    const unsigned sectors = static_cast<unsigned>(image.size() / 2048);

    std::vector<uint8_t> out;
    for (unsigned s = 0; s < sectors; ++s) {
        const uint8_t* data = image.data() + 2048 * static_cast<size_t>(s);
        uint8_t raw[2352] = {};
        switch (layout) {
            case 1:
                out.insert(out.end(), data, data + 2048);
                // After each group of 27 sectors a gap fills the group up to
                // 27 raw sectors.
                if (s % 27 == 26 || s + 1 == sectors) out.insert(out.end(), 27 * 304, 0xEE);
                break;
            case 2:
                header(raw, s, 1);
                std::memcpy(raw + 16, data, 2048);
                out.insert(out.end(), raw, raw + 2352);
                break;
            case 3:
                header(raw, s, 2);
                raw[18] = raw[22] = 0x08;  // subheader: data, form 1
                std::memcpy(raw + 24, data, 2048);
                out.insert(out.end(), raw, raw + 2352);
                break;
            case 4:
                raw[2] = raw[6] = 0x08;
                std::memcpy(raw + 8, data, 2048);
                out.insert(out.end(), raw, raw + 2336);
                break;
        }
    }
    FILE* f = std::fopen(argv[2], "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
