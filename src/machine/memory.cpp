#include "machine/memory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef KELVO_HAVE_ZLIB
#include <zlib.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/paths.h"
#include "machine/atomic_file.h"
#include "machine/builtin_bios.h"

bool backup_loaded = false;
BiosKind bios_kind = BiosKind::None;
std::string bios_refusal;

const std::array<BiosPatch, 11> bios_patch_table{{
    {0x055E, 0xFAC2},  // exit trap
    {0x0560, 0x4E75},  // RTS
    {0x056A, 0xFAC1},  // CD audio trap
    {0x056C, 0x4E75},  // RTS
    {0xA87A, 0x4239},  // CLR.B $0010FDAE
    {0xA87C, 0x0010},
    {0xA87E, 0xFDAE},
    {0xB040, 0x4E71},  // NOP
    {0xB042, 0x4E71},  // NOP
    {0xDB70, 0xFAC0},  // CD file-loading trap
    {0xDB72, 0x4E75},  // RTS
}};

namespace {

// The standard CRC-32 (zlib's); computed here where zlib is not at hand.
uint32_t bios_crc32(const uint8_t* data, size_t size) {
#ifdef KELVO_HAVE_ZLIB
    uLong crc = crc32(0L, Z_NULL, 0);
    return static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(size)));
#else
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
#endif
}

// The BIOS work area as the BIOS leaves it after its own start-up. No capture
// is at hand, so this holds the values games are known to look at and the
// idle pattern of untouched work RAM; everything else is 0.
constexpr std::array<uint8_t, BIOS_WORK_AREA_SIZE> make_work_area() {
    std::array<uint8_t, BIOS_WORK_AREA_SIZE> a{};
    constexpr uint32_t base = 0x10F300;
    for (uint32_t addr = 0x10F800; addr < 0x110000; addr += 4) {
        a[addr - base + 2] = 0xFD;  // 0x0000, 0xFDFF, 0x0000, ...
        a[addr - base + 3] = 0xFF;
    }
    a[0x10F300 - base] = 0x66;
    a[0x10F301 - base] = 0x8A;
    a[0x10F470 - base] = 0x42;
    a[0x10F471 - base] = 0x33;
    a[0x10F472 - base] = 0x02;
    a[0x10F473 - base] = 0x03;
    a[0x10FD80 - base] = 0x82;
    a[0x10FD81 - base] = 0x02;
    a[0x10FEE1 - base] = 0x0A;
    return a;
}

}  // namespace

const std::array<uint8_t, BIOS_WORK_AREA_SIZE> bios_work_area_image = make_work_area();

namespace {

// What start-up made of "backup.bin".
enum class CardFile { NotRead, Read, Unreadable };
CardFile card_file = CardFile::NotRead;

// Opens a file of the home folder for reading without ever waiting on it (a
// FIFO or a device in its place); only a regular file is kept. -1 with errno
// set otherwise (EINVAL for a file that is not regular).
int open_regular(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// Reads up to size bytes; -1 on a read error.
ssize_t read_up_to(int fd, uint8_t* out, size_t size) {
    size_t got = 0;
    while (got < size) {
        ssize_t n = read(fd, out + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// The card is written back at exit only when it was read here, or when there
// was no card file yet. A card file that exists but cannot be read (another
// owner, a folder, a read error) is never replaced.
void card_read() {
    mem.backup_ram.fill(0);
    const std::string path = home_dir + "backup.bin";
    int fd = open_regular(path);
    if (fd < 0) {
        if (errno == ENOENT) {
            card_file = CardFile::Read;  // a new card, made at exit
            return;
        }
        std::printf("backup.bin cannot be read (%s): the memory card will not be saved\n",
                    errno == EINVAL ? "not a regular file" : std::strerror(errno));
        card_file = CardFile::Unreadable;
        return;
    }
    // A short card is fine: the rest stays zero.
    if (read_up_to(fd, mem.backup_ram.data(), BACKUP_RAM_SIZE) < 0) {
        std::printf("backup.bin cannot be read (%s): the memory card will not be saved\n",
                    std::strerror(errno));
        mem.backup_ram.fill(0);
        card_file = CardFile::Unreadable;
    } else {
        card_file = CardFile::Read;
    }
    close(fd);
}

}  // namespace

bool bios_is_own(const uint8_t* image) {
    for (size_t i = 0; i < sizeof OWN_BIOS_SIGNATURE - 1; ++i)
        if (image[(OWN_BIOS_SIGNATURE_OFFSET + i) ^ 1] !=
            static_cast<uint8_t>(OWN_BIOS_SIGNATURE[i]))
            return false;
    return true;
}

namespace {

// Reads kelvo.bin into bios_rom and checks it; on refusal bios_refusal says
// why. 1 installed, 0 refused, -1 there is no such file.
int bios_read_file(const std::string& path) {
    int fd = open_regular(path);
    if (fd < 0) {
        if (errno == ENOENT) return -1;
        bios_refusal = errno == EINVAL ? "it is not a regular file"
                                       : std::string("it cannot be read: ") + std::strerror(errno);
        return 0;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size != static_cast<off_t>(BIOS_ROM_SIZE)) {
        char why[128];
        std::snprintf(why, sizeof why, "it is %lld bytes long, not %u",
                      static_cast<long long>(st.st_size), static_cast<unsigned>(BIOS_ROM_SIZE));
        bios_refusal = why;
        close(fd);
        return 0;
    }
    const ssize_t n = read_up_to(fd, mem.bios_rom, BIOS_ROM_SIZE);
    const int read_errno = errno;
    close(fd);
    if (n != static_cast<ssize_t>(BIOS_ROM_SIZE)) {
        bios_refusal = n < 0 ? std::string("it cannot be read: ") + std::strerror(read_errno)
                             : std::string("it became shorter while it was read");
        return 0;
    }
    // The project's own BIOS needs none of the console BIOS's patches.
    if (bios_is_own(mem.bios_rom)) {
        bios_kind = BiosKind::Own;
        std::printf("Using kelvo.bin: the project's own BIOS\n");
        return 1;
    }
    const uint32_t crc = bios_crc32(mem.bios_rom, BIOS_ROM_SIZE);
    if (crc != BIOS_CRC) {
        char why[128];
        std::snprintf(why, sizeof why, "its CRC-32 is %08X; the one BIOS supported has %08X",
                      static_cast<unsigned>(crc), static_cast<unsigned>(BIOS_CRC));
        bios_refusal = why;
        return 0;
    }
    for (const auto& p : bios_patch_table) set_host_word(mem.bios_rom, p.offset, p.word);
    bios_kind = BiosKind::Console;
    return 1;
}

}  // namespace

int memory_init() {
    bios_kind = BiosKind::None;
    bios_refusal.clear();
    if (!memory_allocated()) {
        bios_refusal = "there is not enough memory";
        return 0;
    }

    card_read();
    backup_loaded = card_file == CardFile::Read;

    std::memset(mem.bios_rom, 0, BIOS_ROM_SIZE);
    const int got = bios_read_file(home_dir + "kelvo.bin");
    if (got >= 0) {
        if (got == 0) std::memset(mem.bios_rom, 0, BIOS_ROM_SIZE);
        return got;
    }
    // No kelvo.bin: the project's own BIOS, when the program carries it.
    if (builtin_bios_image_size == 0 || builtin_bios_image_size > BIOS_ROM_SIZE) {
        bios_refusal = "it is missing (and this build has no built-in BIOS)";
        return 0;
    }
    std::memcpy(mem.bios_rom, builtin_bios_image, builtin_bios_image_size);
    bios_kind = BiosKind::Own;
    std::printf("Using the built-in BIOS\n");
    return 1;
}

void memory_shutdown() {
    // Only a card that was read at start (or a new one) is written back;
    // otherwise the stored one is kept as it is.
    if (!backup_loaded) {
        if (card_file == CardFile::Unreadable)
            std::printf("Memory card not saved: backup.bin could not be read at start\n");
        return;
    }
    // A card file longer than the card keeps what it holds past it.
    const std::string path = home_dir + "backup.bin";
    if (!write_file_atomically(path, mem.backup_ram.data(), BACKUP_RAM_SIZE, true)) {
        std::printf("Memory card not saved: cannot write %s (%s)\n", path.c_str(),
                    std::strerror(errno));
    }
}
