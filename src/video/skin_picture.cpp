#include "video/skin_picture.h"

#include <SDL/SDL.h>
#include <SDL/SDL_image.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t big_endian32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

SDL_Surface* skin_picture_load(const std::string& path) {
    // Never waits on a FIFO or a device in a picture's place.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    const char* refusal = nullptr;
    uint8_t head[24] = {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        refusal = "not a regular file";
    } else if (st.st_size > SKIN_PICTURE_FILE_MAX) {
        refusal = "file too large";
    } else if (read(fd, head, sizeof head) != sizeof head ||
               std::memcmp(head, PNG_SIGNATURE, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) {
        refusal = "not a PNG picture";
    } else if (big_endian32(head + 16) > SKIN_PICTURE_SIDE_MAX ||
               big_endian32(head + 20) > SKIN_PICTURE_SIDE_MAX) {
        std::printf("Skin picture %s: %ux%u pixels, more than %ux%u: not shown\n", path.c_str(),
                    big_endian32(head + 16), big_endian32(head + 20), SKIN_PICTURE_SIDE_MAX,
                    SKIN_PICTURE_SIDE_MAX);
        close(fd);
        return nullptr;
    }
    if (refusal) {
        std::printf("Skin picture %s: %s: not shown\n", path.c_str(), refusal);
        close(fd);
        return nullptr;
    }
    if (lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return nullptr;
    }
    FILE* f = fdopen(fd, "rb");
    if (!f) {
        close(fd);
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromFP(f, 1);  // closes f with it
    if (!rw) {
        std::fclose(f);
        return nullptr;
    }
    return IMG_LoadTyped_RW(rw, 1, const_cast<char*>("PNG"));
}
