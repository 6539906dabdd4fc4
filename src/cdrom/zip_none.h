// Stand-ins for minizip's unzip interface where the toolchain has no minizip:
// no file is taken for an archive, so games come from folders and ISO images.
#pragma once
#include <cstdint>

using unzFile = void*;
constexpr int UNZ_OK = 0;
constexpr int UNZ_CRCERROR = -105;
struct unz_file_info64 {
    uint64_t uncompressed_size = 0;
    unsigned long size_filename = 0;
};

inline unzFile unzOpen64(const char*) {
    return nullptr;
}
inline int unzClose(unzFile) {
    return -1;
}
inline int unzLocateFile(unzFile, const char*, int) {
    return -1;
}
inline int unzGetCurrentFileInfo64(unzFile, unz_file_info64*, char*, unsigned long, void*,
                                   unsigned long, char*, unsigned long) {
    return -1;
}
inline int unzGoToFirstFile(unzFile) {
    return -1;
}
inline int unzGoToNextFile(unzFile) {
    return -1;
}
inline int unzOpenCurrentFile(unzFile) {
    return -1;
}
inline int unzCloseCurrentFile(unzFile) {
    return -1;
}
inline int unzReadCurrentFile(unzFile, void*, unsigned) {
    return -1;
}
