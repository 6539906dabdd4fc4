// A temporary folder for one test, removed afterwards.
#pragma once
#include <filesystem>
#include <string>
#include <vector>
#include <cstdint>

// Owns the folder at path. Copying is forbidden because the first copy destroyed would delete the
// folder under the other.
struct TempDir {
    std::filesystem::path path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // Ends in a slash so that a file name can be appended directly.
    std::string str() const { return path.string() + "/"; }
};

void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& data);
void write_text(const std::filesystem::path& path, const std::string& text);
std::vector<uint8_t> read_file(const std::filesystem::path& path);
