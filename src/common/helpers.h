// Small rules that several units share.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

// An I/O register write: keep_mask is 0 for a word, 0x00FF for a byte at an
// even address (carried in bits 15-8 of data) and 0xFF00 for a byte at an odd
// address (carried in bits 7-0).
inline uint16_t io_merge(uint16_t old, uint16_t data, uint16_t keep_mask) {
    return static_cast<uint16_t>((old & keep_mask) | (data & ~keep_mask));
}

// Bytes of [start, start + length) that lie inside a buffer of size bytes.
inline uint64_t fitting(uint64_t start, uint64_t length, uint64_t size) {
    if (start >= size) return 0;
    return std::min(length, size - start);
}

// ASCII case folding: file names on a disc compare without regard to case,
// and nothing outside ASCII is folded.
inline char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
inline char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
inline bool equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    return true;
}
inline bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equal_nocase(text.substr(0, prefix.size()), prefix);
}
inline bool ends_with_nocase(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && equal_nocase(text.substr(text.size() - tail.size()), tail);
}
inline bool contains_nocase(std::string_view text, std::string_view part) {
    for (size_t at = 0; at + part.size() <= text.size(); ++at)
        if (equal_nocase(text.substr(at, part.size()), part)) return true;
    return false;
}

// The console's sprite files may be listed with the extension "O..." (an
// object file); the BIOS and the loader read them as "SPR": a name whose third
// character from the end is 'O' gets "SPR" there. name holds n characters.
template <typename Get, typename Put>
inline void rename_object_to_spr(size_t n, Get get, Put put) {
    if (n >= 3 && get(n - 3) == 'O') {
        put(n - 3, 'S');
        put(n - 2, 'P');
        put(n - 1, 'R');
    }
}
