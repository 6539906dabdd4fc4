// PNG writing without libpng (for builds whose toolchain has none): the image
// data goes into stored (uncompressed) deflate blocks, which every PNG reader
// takes; the pictures are small.
#include <cstdio>
#include <vector>

#include "common/crc32.h"
#include "frontend/png_write.h"

namespace {

// Packs 16-bit 5-6-5 pixels into a complete PNG in memory and only then opens the output file.
// write_pixels_png expands the rows to RGB bytes, wraps them in a zlib stream and passes that to
// put_chunk, which adds the length and CRC. put32 supplies the big-endian order that these fields
// and the zlib checksum need.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// The CRC covers the type and the data but not the length, so start is taken after the length is
// written.
void put_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32_of(out.data() + start, out.size() - start));
}

}  // namespace

int write_pixels_png(const uint16_t* pixels, int width, int height, ptrdiff_t pitch,
                     const std::string& path) {
    if (!pixels || width <= 0 || height <= 0) return 0;
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width)));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < width; ++x) {
            // pitch counts pixels, not bytes.
            const uint16_t p = pixels[y * pitch + x];
            const uint8_t r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
            // The top bits are repeated at the bottom so that full scale reaches 255: 31 gives 248
            // | 7, where a shift alone would stop at 248.
            raw.push_back(static_cast<uint8_t>((r << 3) | (r >> 2)));
            raw.push_back(static_cast<uint8_t>((g << 2) | (g >> 4)));
            raw.push_back(static_cast<uint8_t>((b << 3) | (b >> 2)));
        }
    }
    std::vector<uint8_t> z{0x78, 0x01};
    for (size_t at = 0; at < raw.size() || at == 0;) {
        // A stored block's length field has 16 bits: 100000 raw bytes become blocks of 65535 and
        // 34465, and only the second carries the final flag.
        const size_t n = std::min<size_t>(raw.size() - at, 65535);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        // The length is followed by its complement, which decoders check.
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<ptrdiff_t>(at),
                 raw.begin() + static_cast<ptrdiff_t>(at + n));
        at += n;
        if (n == 0) break;
    }
    // Adler-32 runs over the raw rows, without the block headers.
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, b << 16 | a);

    std::vector<uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    put32(header, static_cast<uint32_t>(width));
    put32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    put_chunk(file, "IHDR", header);
    put_chunk(file, "IDAT", z);
    put_chunk(file, "IEND", {});
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // fclose runs even after a short write, and its own failure counts because buffered bytes may
    // be flushed only there.
    return (std::fclose(f) == 0 && written) ? 1 : 0;
}
