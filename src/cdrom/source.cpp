// Game data sources: a folder of the disc's files, a zip archive of them, or
// an ISO 9660 image of the disc in one of its sector layouts.
#include "cdrom/source.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef KELVO_HAVE_MINIZIP
#include <ioapi.h>
#include <unzip.h>
#else
#include "cdrom/zip_none.h"
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "cdrom/cue.h"
#include "common/helpers.h"
#include "common/paths.h"

namespace {

struct GameSource {
    SourceMode mode = SourceMode::Raw;
    int32_t open_size = -1;  // the one marker of an open file in every mode
    FILE* stream = nullptr;  // Raw mode: the open file
    unzFile zip = nullptr;   // Zip mode: the archive
    IsoImage* iso = nullptr;
    std::string raw_root;    // Raw mode: the folder's real path with "/"
    std::string open_name;   // the open file's name, for reports
    CueSheet sheet;          // a CUE sheet's tracks, when the game is one
    std::string zip_prefix;  // Zip mode: the one top folder the files sit in ("" or "NAME/")
};

GameSource source;

constexpr uint8_t SYNC_PATTERN[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr size_t MAX_COMPONENTS = 30;
constexpr uint32_t SECTOR = 2048;

// An ISO 9660 both-byte-order field: little-endian, then big-endian. The
// little-endian half is the one used.
uint32_t from_733(const uint8_t* p) {
    uint32_t le = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    uint32_t be = (static_cast<uint32_t>(p[4]) << 24) | (p[5] << 16) | (p[6] << 8) | p[7];
    if (le != be) std::printf("from_733: broken byte order\n");
    return le;
}

bool read_sector(IsoImage* image, uint64_t sector, uint8_t* out) {
    uint64_t offset = iso_sector_offset(image->layout, sector);
    if (offset + SECTOR > image->file_size) return false;
    if (fseeko(image->stream, static_cast<off_t>(image->base + offset), SEEK_SET) != 0)
        return false;
    return std::fread(out, 1, SECTOR, image->stream) == SECTOR;
}

// Reads a whole directory, its size rounded up to whole sectors. A directory
// larger than a disc, or that cannot lie inside the image file, is refused
// before anything is allocated; so is one the memory cannot hold.
bool read_directory(IsoImage* image, uint32_t extent, uint32_t size, IsoDirectory& out) {
    uint64_t rounded = (static_cast<uint64_t>(size) + SECTOR - 1) / SECTOR * SECTOR;
    if (rounded != size) {
        std::printf("bad size for ISO9660 directory (%ud) should be (%lu)!\n", size,
                    static_cast<unsigned long>(rounded));
    }
    uint64_t sectors = rounded / SECTOR;
    if (rounded > DISC_BYTES_MAX || extent + sectors > DISC_SECTORS_MAX) {
        std::printf("ISO9660 directory at sector %u (%u bytes) is larger than a disc\n", extent,
                    size);
        iso_failure = "a directory larger than a disc";
        return false;
    }
    if (sectors &&
        iso_sector_offset(image->layout, extent + sectors - 1) + SECTOR > image->file_size) {
        std::printf("ISO9660 directory at sector %u (%u bytes) lies outside the image\n", extent,
                    size);
        iso_failure = "a directory outside the image";
        return false;
    }
    IsoDirectory buffer;
    buffer.bytes = new (std::nothrow) uint8_t[rounded]();
    if (!buffer.bytes && rounded) {
        std::printf("ISO9660 directory at sector %u (%u bytes): not enough memory\n", extent, size);
        iso_failure = "not enough memory for a directory";
        return false;
    }
    buffer.size = rounded;
    for (uint64_t i = 0; i < sectors; ++i) {
        if (!read_sector(image, extent + i, buffer.bytes + i * SECTOR)) {
            iso_failure = "a directory that cannot be read";
            return false;
        }
    }
    out = std::move(buffer);
    return true;
}

bool descriptor_valid(IsoImage* image) {
    if (!read_sector(image, 16, image->volume_descriptor)) return false;
    return image->volume_descriptor[0] == 1 &&
           std::memcmp(image->volume_descriptor + 1, "CD001", 5) == 0;
}

bool same_name(std::string_view a, const uint8_t* b, size_t n) {
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (ascii_upper(a[i]) != ascii_upper(static_cast<char>(b[i]))) return false;
    }
    return true;
}

struct RecordInfo {
    uint32_t extent;
    uint32_t size;
    bool directory;
};

// Walks one directory for a record named component. Records that would run
// past the end of the directory end the walk.
bool find_record(const IsoDirectory& dir, std::string_view component, RecordInfo& info) {
    size_t pos = 0;
    const size_t end = dir.size;
    while (pos < end) {
        const uint8_t* rec = dir.bytes + pos;
        uint32_t length = rec[0];
        if (length == 0) {
            ++pos;
            continue;
        }
        if (length < 34 || pos + length > end) return false;
        uint32_t name_length = rec[32];
        if (33 + name_length > length) return false;
        const uint8_t* name = rec + 33;
        static const uint8_t dot[] = {'.'};
        static const uint8_t dotdot[] = {'.', '.'};
        size_t n = name_length;
        if (name_length == 1 && name[0] == 0) {
            name = dot;
            n = 1;
        } else if (name_length == 1 && name[0] == 1) {
            name = dotdot;
            n = 2;
        } else if (component.size() < name_length && name[component.size()] == ';') {
            n = component.size();  // drops a ";1" version suffix
        }
        if (same_name(component, name, n)) {
            info.extent = from_733(rec + 2);
            info.size = from_733(rec + 10);
            info.directory = (rec[25] & 2) != 0;
            return true;
        }
        pos += length;
    }
    return false;
}

void close_open_file() {
    switch (source.mode) {
        case SourceMode::Raw:
            if (source.stream) std::fclose(source.stream);
            break;
        case SourceMode::Zip:
            if (source.zip && source.open_size >= 0 &&
                unzCloseCurrentFile(source.zip) == UNZ_CRCERROR) {
                std::printf("Damaged archive: %s: %s fails its CRC check\n", game_path,
                            source.open_name.c_str());
            }
            break;
        case SourceMode::Iso:
            break;
    }
    source.stream = nullptr;
    source.open_size = -1;
}

// A folder's file is opened only when its real path (every symbolic link
// followed) lies inside the game's folder and it is a regular file: a link
// may point to another file of the folder, never out of it, and a FIFO or a
// device is never waited on.
int32_t raw_open(const char* name) {
    if (!raw_name_safe(name) || source.raw_root.empty()) return -1;
    std::string path = std::string(game_path) + name;
    if (path.size() > RAW_PATH_MAX) return -1;
    char real[PATH_MAX];
    if (!realpath(path.c_str(), real)) return -1;
    if (std::string_view(real).substr(0, source.raw_root.size()) != source.raw_root) {
        std::printf("%s: lies outside the game's folder\n", name);
        return -1;
    }
    FILE* f = open_regular_file(real);
    if (!f) {
        struct stat st;
        if (errno == EINVAL && stat(real, &st) == 0 && !S_ISDIR(st.st_mode))
            std::printf("%s: not a regular file\n", name);
        return -1;
    }
    if (std::fseek(f, 0, SEEK_END) != 0) {
        std::fclose(f);
        return -1;
    }
    long size = std::ftell(f);
    if (size < 0 || static_cast<uint64_t>(size) > DISC_BYTES_MAX ||
        std::fseek(f, 0, SEEK_SET) != 0) {
        if (size >= 0) std::printf("%s: larger than a disc\n", name);
        std::fclose(f);
        return -1;
    }
    source.stream = f;
    return static_cast<int32_t>(size);
}

int32_t zip_open_member(const char* name) {
    if (!source.zip) return -1;
    // Case sensitivity 2: ASCII letters compared without regard to case,
    // whole stored names only.
    const std::string stored = source.zip_prefix + name;
    if (unzLocateFile(source.zip, stored.c_str(), 2) != UNZ_OK) return -1;
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(source.zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return -1;
    if (info.uncompressed_size > DISC_BYTES_MAX) {
        std::printf("Damaged archive: %s: %s claims %llu bytes, more than a disc holds\n",
                    game_path, name, static_cast<unsigned long long>(info.uncompressed_size));
        return -1;
    }
    if (unzOpenCurrentFile(source.zip) != UNZ_OK) {
        std::printf("Damaged archive: %s: %s cannot be opened\n", game_path, name);
        return -1;
    }
    return static_cast<int32_t>(info.uncompressed_size);
}

#ifdef KELVO_HAVE_MINIZIP
// The zip library opens the archive through this, so that it too never
// waits on a FIFO or a device.
voidpf ZCALLBACK zip_open_regular(voidpf, const void* filename, int mode) {
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    return open_regular_file(static_cast<const char*>(filename));
}

unzFile zip_open(const char* path) {
    zlib_filefunc64_def functions;
    fill_fopen64_filefunc(&functions);
    functions.zopen64_file = zip_open_regular;
    return unzOpen2_64(path, &functions);
}
#else
unzFile zip_open(const char*) {
    return nullptr;
}
#endif

// An archive made of a game's folder ("zip -r game.zip game") holds the files
// inside that folder: with no IPL.TXT at the top but exactly one in a folder
// just below it, the files are taken from that folder.
std::string zip_top_folder(unzFile zip) {
    constexpr int ENTRIES_MAX = 65536;  // more than a disc's files; a longer list is not walked
    std::string found;
    int candidates = 0;
    char name[256];
    int status = unzGoToFirstFile(zip);
    for (int i = 0; status == UNZ_OK && i < ENTRIES_MAX; ++i, status = unzGoToNextFile(zip)) {
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
            UNZ_OK)
            break;
        if (info.size_filename >= sizeof name) continue;  // cut short: not a name to take
        const std::string_view n(name);
        const size_t slash = n.find('/');
        if (slash == std::string_view::npos) {
            if (n.size() == 7 && ends_with_nocase(n, "IPL.TXT")) return "";
            continue;
        }
        const std::string_view rest = n.substr(slash + 1);
        if (slash > 0 && rest.size() == 7 && ends_with_nocase(rest, "IPL.TXT")) {
            ++candidates;
            found = std::string(n.substr(0, slash + 1));
        }
    }
    return candidates == 1 ? found : "";
}

// The name a path ends with, after its last "/" or "\".
std::string_view base_name(std::string_view path) {
    size_t cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// The folder of game_path becomes the game: game_path is cut after its last
// "/", and the folder's real path bounds every file opened from it.
void fall_back_to_folder() {
    char* cut = std::strrchr(game_path, '/');
    if (!cut) cut = std::strrchr(game_path, '\\');
    struct stat st;
    if (stat(game_path, &st) == 0 && S_ISDIR(st.st_mode)) {
        // A folder named without its "/" is that folder, not its parent.
        size_t n = std::strlen(game_path);
        if (n && game_path[n - 1] != '/' && n + 1 < sizeof game_path) {
            game_path[n] = '/';
            game_path[n + 1] = 0;
        }
    } else if (cut) {
        cut[0] = '/';
        cut[1] = 0;
    } else {
        size_t n = std::strlen(game_path);
        if (n + 1 < sizeof game_path) {
            game_path[n] = '/';
            game_path[n + 1] = 0;
        }
    }
    // The real path of the folder bounds every file opened from it.
    char real[PATH_MAX];
    if (realpath(game_path, real)) {
        source.raw_root = real;
        if (source.raw_root.back() != '/') source.raw_root += '/';
    }
}

// The game is a CUE sheet: its data track is read as an ISO image.
bool sheet_open() {
    const char* failure = "";
    if (!cue_load(game_path, source.sheet, failure)) {
        std::printf("Damaged CUE sheet: %s (%s)\n", game_path, failure);
        return false;
    }
    const CueTrack& data = source.sheet.tracks[static_cast<size_t>(source.sheet.data_track)];
    IsoImage* image =
        iso_open_track(open_regular_file(data.path.c_str()), data.offset, data.length, data.layout);
    if (!image) {
        std::printf("Damaged CUE sheet: %s (track %d: %s)\n", game_path, data.number, iso_failure);
        return false;
    }
    source.iso = image;
    return true;
}

}  // namespace

// Refuses names that would lead outside the game's folder: absolute names
// and names with a ".." component.
bool raw_name_safe(std::string_view name) {
    if (name.empty() || name[0] == '/') return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string_view::npos) slash = name.size();
        if (name.substr(start, slash - start) == "..") return false;
        start = slash + 1;
    }
    return true;
}

uint64_t iso_sector_offset(int layout, uint64_t s) {
    switch (layout) {
        case 1:
            return 2352 * s - 304 * (s % 27);
        case 2:
            return 2352 * s + 16;
        case 3:
            return 2352 * s + 24;
        case 4:
            return 2336 * s + 8;
        default:
            return 2048 * s;
    }
}

const char* iso_failure = "";

namespace {

// Opens the image in stream from byte base on, part_size bytes long (the rest of
// the file when size is 0); its layout is found from its first sector when
// layout is negative.
IsoImage* iso_open_part(FILE* stream, uint64_t base, uint64_t part_size, int layout) {
    iso_failure = "it cannot be read";
    if (!stream) return nullptr;
    auto* image = new (std::nothrow) IsoImage();
    if (!image) {
        std::fclose(stream);
        iso_failure = "not enough memory";
        return nullptr;
    }
    image->stream = stream;
    image->base = base;
    image->layout = 0;
    auto fail = [&]() -> IsoImage* {
        iso_close(image);
        return nullptr;
    };

    if (fseeko(stream, 0, SEEK_END) != 0) return fail();
    off_t end = ftello(stream);
    if (end < 0 || static_cast<uint64_t>(end) < base) return fail();
    image->file_size = static_cast<uint64_t>(end) - base;
    if (part_size && part_size < image->file_size) image->file_size = part_size;
    if (fseeko(stream, static_cast<off_t>(base), SEEK_SET) != 0) return fail();

    uint8_t head[16];
    if (std::fread(head, 1, 16, stream) != 16) {
        iso_failure = "shorter than a sector header";
        return fail();
    }
    iso_failure = "no ISO 9660 volume descriptor";
    if (layout >= 0) {
        image->layout = layout;
        if (!descriptor_valid(image)) return fail();
    } else {
        if (std::memcmp(head, SYNC_PATTERN, 12) == 0) {
            if (head[15] == 1) {
                image->layout = 2;
            } else if (head[15] == 2) {
                image->layout = 3;
            } else {
                iso_failure = "a sector mode other than 1 and 2";
                return fail();
            }
        }
        if (!descriptor_valid(image)) {
            if (image->layout != 0) return fail();
            image->layout = 4;
            if (!descriptor_valid(image)) return fail();
        }
    }
    // Checked only once the image is seen to be one: a sparse file can claim
    // any size, and no disc holds more.
    if (image->file_size > DISC_IMAGE_BYTES_MAX) {
        iso_failure = "an image larger than a disc";
        return fail();
    }
    std::printf("ISO mode: %d\n", image->layout);

    const uint8_t* root = image->volume_descriptor + 156;
    if ((root[25] & 2) == 0) {
        iso_failure = "a root directory that is not a directory";
        return fail();
    }
    uint32_t extent = from_733(root + 2);
    uint32_t size = from_733(root + 10);
    if (!read_directory(image, extent, size, image->root_directory)) return fail();
    image->next_sector = -1;
    return image;
}

}  // namespace

IsoImage* iso_open_stream(FILE* stream) {
    return iso_open_part(stream, 0, 0, -1);
}

IsoImage* iso_open_track(FILE* stream, uint64_t base, uint64_t size, int layout) {
    return iso_open_part(stream, base, size, layout);
}

IsoImage* iso_open(const char* path) {
    FILE* f = open_regular_file(path);
    if (!f) {
        iso_failure = errno == EINVAL ? "not a regular file" : "it cannot be read";
        return nullptr;
    }
    return iso_open_stream(f);
}

int32_t iso_find(IsoImage* image, const char* name, int attempt) {
    if (attempt == 1) {
        if (image->layout != 0) {
            image->remaining = 0;  // the empty file reads nothing
            return 0;
        }
        image->layout = 1;
    }

    std::vector<std::string_view> components;
    std::string_view rest(name);
    size_t start = 0;
    while (start < rest.size()) {
        size_t sep = rest.find_first_of("/\\", start);
        if (sep == std::string_view::npos) sep = rest.size();
        if (sep > start) {
            if (components.size() == MAX_COMPONENTS) {
                // Only single names are ever requested; a deeper path is
                // taken as an empty file.
                image->remaining = 0;
                return 0;
            }
            components.push_back(rest.substr(start, sep - start));
        }
        start = sep + 1;
    }
    if (components.empty()) {
        image->remaining = 0;
        return 0;
    }

    IsoDirectory subdirectory;
    const IsoDirectory* dir = &image->root_directory;
    for (size_t i = 0; i < components.size(); ++i) {
        RecordInfo info;
        if (!find_record(*dir, components[i], info)) {
            image->next_sector = -1;
            return -1;
        }
        bool last = i + 1 == components.size();
        if (last != !info.directory) {
            image->next_sector = -1;
            return -1;
        }
        if (last) {
            if (info.size > DISC_BYTES_MAX) {
                image->next_sector = -1;
                return -1;
            }
            image->next_sector = info.extent;
            image->remaining = info.size;
            image->buffered = 0;
            image->position = 0;
            return static_cast<int32_t>(info.size);
        }
        IsoDirectory next;
        if (!read_directory(image, info.extent, info.size, next)) {
            image->next_sector = -1;
            return -1;
        }
        subdirectory = std::move(next);
        dir = &subdirectory;
    }
    return -1;
}

int32_t iso_read(IsoImage* image, uint8_t* buffer, uint32_t count) {
    if (count == 0) return 0;
    uint32_t n = count < image->remaining ? count : image->remaining;
    if (n == 0 || image->next_sector < 0) return 0;
    uint32_t delivered = 0;
    while (delivered < n) {
        if (image->buffered == 0) {
            // A failed read is not reported: the sector buffer keeps what it held.
            read_sector(image, static_cast<uint64_t>(image->next_sector), image->sector_buffer);
            image->next_sector += 1;
            image->position = 0;
            image->buffered = SECTOR;
        }
        uint32_t step = n - delivered;
        if (step > image->buffered) step = image->buffered;
        std::memcpy(buffer + delivered, image->sector_buffer + image->position, step);
        delivered += step;
        image->position += step;
        image->buffered -= step;
        image->remaining -= step;
    }
    return static_cast<int32_t>(n);
}

void iso_close(IsoImage* image) {
    if (!image) return;
    if (image->stream) std::fclose(image->stream);
    delete image;
}

void source_open(const char* path) {
    source_close();
    if (path != game_path) {
        std::snprintf(game_path, sizeof game_path, "%s", path);
    }
    source.mode = SourceMode::Raw;
    source.open_size = -1;
    source.stream = nullptr;

    // A chosen file that is neither an image nor an archive is damaged (or
    // no disc at all): that is said before the game's folder is used
    // instead. A folder's IPL.TXT is the ordinary way to choose a folder.
    struct stat st;
    const bool regular = stat(game_path, &st) == 0 && S_ISREG(st.st_mode);
    const bool sheet = regular && ends_with_nocase(game_path, ".cue");
    if (sheet && sheet_open()) {
        source.mode = SourceMode::Iso;
    } else if (sheet) {
        // The sheet's message is given; its folder is tried as a game then.
        source.sheet = CueSheet{};
        fall_back_to_folder();
    } else if (IsoImage* image = iso_open(game_path)) {
        source.iso = image;
        source.mode = SourceMode::Iso;
    } else if (unzFile zip = regular ? zip_open(game_path) : nullptr) {
        source.zip = zip;
        source.mode = SourceMode::Zip;
        source.zip_prefix = zip_top_folder(zip);
        if (!source.zip_prefix.empty())
            std::printf("Archive folder: %s\n", source.zip_prefix.c_str());
    } else {
        const std::string_view name = base_name(game_path);
        const bool ipl_txt = name.size() == 7 && ends_with_nocase(name, "IPL.TXT");
        if (regular && !ipl_txt) {
            std::printf(
                "Damaged archive: %s (%s)\n", game_path,
                ends_with_nocase(name, ".zip") ? "not a readable zip archive" : iso_failure);
        }
        fall_back_to_folder();
    }
    static const char* const names[] = {"Raw", "Zip", "ISO"};
    std::printf("Archive: %s\n", game_path);
    std::printf("Archive mode: %s\n", names[static_cast<int>(source.mode)]);
}

void source_close() {
    close_open_file();
    source.sheet = CueSheet{};
    source.raw_root.clear();
    if (source.zip) unzClose(source.zip);
    source.zip = nullptr;
    source.zip_prefix.clear();
    iso_close(source.iso);
    source.iso = nullptr;
    source.mode = SourceMode::Raw;
}

SourceMode source_mode() {
    return source.mode;
}

bool source_sheet_audio(int32_t track, SheetAudio& out) {
    out = SheetAudio{};
    if (track < 1 || static_cast<size_t>(track) > source.sheet.tracks.size()) return false;
    const CueTrack& t = source.sheet.tracks[static_cast<size_t>(track - 1)];
    if (!t.audio) return false;
    out.usable = t.usable;
    out.path = t.path.c_str();
    out.offset = t.offset;
    out.length = t.length;
    return true;
}

int32_t file_open(const char* name, int attempt) {
    if (source.open_size >= 0) return source.open_size;
    int32_t size = -1;
    switch (source.mode) {
        case SourceMode::Raw:
            if (attempt == 0) size = raw_open(name);
            break;
        case SourceMode::Zip:
            if (attempt == 0) size = zip_open_member(name);
            break;
        case SourceMode::Iso:
            if ((attempt == 0 || attempt == 1) && source.iso) {
                size = iso_find(source.iso, name, attempt);
            }
            break;
    }
    if (size < 0) {
        std::printf("Loading File Failed: %s\n", name);
        if (source.stream) std::fclose(source.stream);
        source.stream = nullptr;
        source.open_size = -1;
        return -1;
    }
    source.open_size = size;
    source.open_name = name;
    return size;
}

int32_t file_read(uint8_t* buffer, int32_t count) {
    if (source.open_size < 0 || count <= 0) return 0;
    switch (source.mode) {
        case SourceMode::Raw:
            return source.stream ? static_cast<int32_t>(std::fread(
                                       buffer, 1, static_cast<size_t>(count), source.stream))
                                 : 0;
        case SourceMode::Zip: {
            if (!source.zip) return 0;
            int n = unzReadCurrentFile(source.zip, buffer, static_cast<unsigned>(count));
            if (n < 0) {
                std::printf("Damaged archive: %s: %s cannot be read (%d)\n", game_path,
                            source.open_name.c_str(), n);
            }
            return n;
        }
        case SourceMode::Iso:
            return source.iso ? iso_read(source.iso, buffer, static_cast<uint32_t>(count)) : 0;
    }
    return 0;
}

void file_close() {
    close_open_file();
}
