/*
 * Forces a CRC-32 by running the register forwards to the patch and backwards from the target,
 * then choosing four bytes that join the two ends. The tables are built at compile time.
 */
#include "bios_pad.h"

#include <array>

#include "machine/memory.h"

namespace {

constexpr uint32_t POLY = 0xEDB88320;  // reflected CRC-32

constexpr std::array<uint32_t, 256> make_table() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        // Entry 128 shifts down to 1 in seven rounds and becomes POLY in the eighth.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ POLY : c >> 1;
        t[i] = c;
    }
    return t;
}
constexpr auto table = make_table();

// The table's top bytes are all different, so one step can be undone.
constexpr std::array<uint8_t, 256> make_top_index() {
    std::array<uint8_t, 256> r{};
    for (uint32_t i = 0; i < 256; ++i) r[table[i] >> 24] = static_cast<uint8_t>(i);
    return r;
}
constexpr auto top_index = make_top_index();

uint32_t step(uint32_t reg, uint8_t b) { return table[(reg ^ b) & 0xFF] ^ (reg >> 8); }

uint32_t unstep(uint32_t reg, uint8_t b) {
    // The shifted register adds nothing to the top byte, so that byte alone identifies the table
    // entry used.
    uint8_t idx = top_index[reg >> 24];
    return ((reg ^ table[idx]) << 8) | static_cast<uint8_t>(idx ^ b);
}

}  // namespace

void force_crc32(std::vector<uint8_t>& image, size_t patch_offset, uint32_t target) {
    uint32_t reg = 0xFFFFFFFF;
    for (size_t i = 0; i < patch_offset; ++i) reg = step(reg, image[i]);
    // The standard CRC inverts the final register, so the search starts from the inverted target.
    uint32_t want = ~target;
    for (size_t i = image.size(); i > patch_offset + 4; --i) want = unstep(want, image[i - 1]);
    for (int i = 0; i < 4; ++i) want = unstep(want, 0);
    // Four bytes entering the register equal XORing them into it before four zero steps.
    uint32_t m = reg ^ want;
    // Lowest byte first, the order in which step consumes the register.
    for (int i = 0; i < 4; ++i) image[patch_offset + i] = static_cast<uint8_t>(m >> (8 * i));
}

std::vector<uint8_t> pad_bios_image(const std::vector<uint8_t>& content, size_t patch_offset) {
    std::vector<uint8_t> image(BIOS_ROM_SIZE, 0);
    for (size_t i = 0; i < content.size() && i < image.size(); ++i) image[i] = content[i];
    force_crc32(image, patch_offset, BIOS_CRC);
    return image;
}
