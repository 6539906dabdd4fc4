/*
 * Builds the CD-ROM test data: one fixed set of disc files held in memory, the images and zips
 * made from it on disk, and small ISO images assembled byte by byte. The file set is generated
 * once from constant seeds, so what a loader reads back can be compared with the in-memory
 * originals. The on-disk fixture runs external tools in a private folder and is then renamed into
 * place. Hand-made ISOs go from a tree of records through a sector allocator into a byte vector,
 * with options that spoil the root record on purpose.
 */
#include "support/cdrom_fixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "cdrom/loader.h"
#include "machine/machine.h"
#include "common/memory.h"
#include "video/tiles.h"

namespace fs = std::filesystem;

void cdrom_test_memory() {
    machine_power_on();
    transfer_area_attach();
}

// The conversions write their tile flags too; the tables are put back.
std::vector<uint8_t> loaded_sprites(std::vector<uint8_t> file) {
    // Works on its own copy of the file in pieces of at most 2048 bytes, passing each piece's
    // offset: 5000 bytes become pieces of 2048, 2048 and 904.
    auto used = sprite_tile_used;
    for (size_t at = 0; at < file.size(); at += 2048) {
        convert_sprite_tiles(file.data(), static_cast<uint32_t>(at),
                             static_cast<uint32_t>(std::min<size_t>(2048, file.size() - at)));
    }
    sprite_tile_used = used;
    return file;
}

std::vector<uint8_t> loaded_fix(std::vector<uint8_t> file) {
    auto classes = fix_tile_class;
    auto rows = fix_row_pixels;
    for (size_t at = 0; at < file.size(); at += 2048) {
        // The offset passed advances twice as fast as the file position, so the piece at byte 2048
        // is converted with offset 4096.
        convert_fix_tiles(file.data(), static_cast<uint32_t>(2 * at),
                          static_cast<uint32_t>(std::min<size_t>(2048, file.size() - at)));
    }
    fix_tile_class = classes;
    fix_row_pixels = rows;
    return file;
}

std::vector<uint8_t> bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

// A 32-bit xorshift that yields the top byte of each state. The same seed gives the same bytes in
// every run, and a shorter result is a prefix of a longer one. The state must not start at zero,
// or every byte would be zero; the +1 keeps seed 0 usable.
std::vector<uint8_t> pseudo_random_bytes(size_t size, uint32_t seed) {
    std::vector<uint8_t> v(size);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x >> 24);
    }
    return v;
}

namespace {

std::vector<uint8_t> make_program() {
    auto p = pseudo_random_bytes(3000, 1);
    p[0x108] = 0x00;  // NGH 0x0055, big-endian as the 68000 reads it
    p[0x109] = 0x55;
    p[0x11A] = 0x00;  // title pointer 0x200
    p[0x11B] = 0x00;
    p[0x11C] = 0x02;
    p[0x11D] = 0x00;
    const char title[] = "KELVO TEST DISC";
    // sizeof counts the terminating zero, so 16 bytes are copied and the title ends cleanly among
    // the random bytes.
    std::memcpy(p.data() + 0x200, title, sizeof title);
    return p;
}

// Each record is five words, so the result is 22 bytes: two records of 10 and the zero end word.
std::vector<uint8_t> make_pat() {
    // Two records and the end word, big-endian.
    const uint16_t words[] = {0x1000, 0x0200, 0x0400, 0,      0, 0x1010,
                              0x0010, 0x0020, 0x0030, 0x0040, 0};
    std::vector<uint8_t> v;
    for (uint16_t w : words) {
        v.push_back(static_cast<uint8_t>(w >> 8));
        v.push_back(static_cast<uint8_t>(w));
    }
    return v;
}

std::vector<DiscFile> build_disc() {
    return {
        {"IPL.TXT", bytes_of("PROG.PRG,0,0\r\n"
                             "TILES.FIX,0,8000\r\n"
                             "chr.obj,1,100000\r\n"
                             "DRV.Z80,0,0\r\n"
                             "SAMPLE.PCM,1,0\r\n"
                             "SAMPLE.PAT,1,0\r\n")},
        {"PROG.PRG", make_program()},
        {"TILES.FIX", pseudo_random_bytes(4096, 2)},
        {"CHR.SPR", pseudo_random_bytes(5000, 3)},
        {"DRV.Z80", pseudo_random_bytes(1500, 4)},
        {"SAMPLE.PCM", pseudo_random_bytes(2500, 5)},
        {"SAMPLE.PAT", make_pat()},
        {"STAGE1.PRG", pseudo_random_bytes(1000, 6)},
        {"TITLE_J.SYS", pseudo_random_bytes(7200, 7)},
        {"SUB/NESTED.BIN", pseudo_random_bytes(100, 8)},
        {"PAD.BIN", std::vector<uint8_t>(81920, 0)},
    };
}

}  // namespace

const std::vector<DiscFile>& cdrom_test_disc() {
    static const std::vector<DiscFile> disc = build_disc();
    return disc;
}

// Names match exactly, including case. An unknown name records a test failure but still returns a
// reference to a static empty vector, so the caller's reference stays valid.
const std::vector<uint8_t>& cdrom_disc_file(const std::string& name) {
    for (const auto& f : cdrom_test_disc()) {
        if (f.name == name) return f.data;
    }
    static const std::vector<uint8_t> none;
    ADD_FAILURE() << "no disc file " << name;
    return none;
}

void cdrom_write_file(const std::string& path, const std::vector<uint8_t>& data) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
}

// A file that can't be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> cdrom_read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void cdrom_write_folder(const std::string& dir, const std::vector<DiscFile>& files) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& f : files) cdrom_write_file(dir + "/" + f.name, f.data);
}

// The folder is emptied on every call, so tests that may run at the same time need different
// names.
std::string cdrom_scratch_dir(const std::string& name) {
    std::string dir = std::string(KELVO_BINARY_DIR) + "/test-fixtures/scratch/" + name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Returns the raw status of std::system, not the exit code: on Linux a command that exits with 1
// gives 256. A failure is recorded without stopping the caller.
int cdrom_run(const std::string& command) {
    int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << command;
    return status;
}

std::string cdrom_fixture_dir() {
    // The version in the name makes a changed disc build afresh.
    static const std::string final_dir = std::string(KELVO_BINARY_DIR) + "/test-fixtures/cdrom-v2";
    static bool ready = false;
    if (ready || fs::exists(final_dir + "/done")) {
        ready = true;
        return final_dir;
    }
    // Built in a folder of this process's own, then renamed into place: test
    // processes running side by side never see half a fixture.
    std::string tmp = final_dir + ".tmp" + std::to_string(getpid());
    fs::remove_all(tmp);
    std::string disc = tmp + "/disc";
    cdrom_write_folder(disc, cdrom_test_disc());
    const std::string tool = std::string(KELVO_BINARY_DIR) + "/tools/iso-layout/iso-layout";
    // A higher sort weight places a file earlier in the image, so the 40 sectors of PAD.BIN come
    // before the other files' data.
    cdrom_write_file(tmp + "/sort.txt", bytes_of(disc + "/PAD.BIN 100\n"));
    cdrom_run("genisoimage -quiet -V KELVOTEST -sort " + tmp + "/sort.txt -o " + tmp +
              "/disc.iso " + disc);
    // The same folder through the other ISO maker (its banner goes to stderr).
    cdrom_run("xorriso -as mkisofs -quiet -V KELVOTEST -o " + tmp + "/disc-xorriso.iso " + disc +
              " 2>/dev/null");
    for (int layout = 1; layout <= 4; ++layout) {
        cdrom_run(tool + " " + tmp + "/disc.iso " + tmp + "/disc-" + std::to_string(layout) +
                  ".img " + std::to_string(layout));
    }
    // Top-level members in lower case, to be found without regard to case.
    std::string lower = tmp + "/lower";
    std::vector<DiscFile> lowered;
    for (const auto& f : cdrom_test_disc()) {
        if (f.name.find('/') != std::string::npos) continue;
        std::string n = f.name;
        for (auto& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        lowered.push_back({n, f.data});
    }
    cdrom_write_folder(lower, lowered);
    cdrom_run("cd " + lower + " && zip -q -X ../disc.zip *");
    std::string nested = tmp + "/nest";
    // Every member of this zip lies under GAME/, and -r brings in the subfolder too, as
    // GAME/SUB/NESTED.BIN.
    cdrom_write_folder(nested + "/GAME", cdrom_test_disc());
    cdrom_run("cd " + nested + " && zip -q -X -r ../nested.zip GAME");
    // The marker is written last, and it is what later calls look for. It also keeps the final
    // folder from being empty, so a second process's rename fails instead of replacing it.
    cdrom_write_file(tmp + "/done", {});
    std::error_code ec;
    fs::rename(tmp, final_dir, ec);
    if (ec) fs::remove_all(tmp);  // another process was first
    ready = true;
    return final_dir;
}

// --- hand-made ISO images ---

IsoRecord iso_file(const std::string& name, std::vector<uint8_t> data) {
    IsoRecord r;
    r.name = bytes_of(name);
    r.data = std::move(data);
    return r;
}

namespace {

// Stores a number in both byte orders, little-endian first: 18 becomes 12 00 00 00 00 00 00 12 in
// hex. With broken set, the big-endian half is one higher, so the two halves disagree.
void put733(uint8_t* p, uint32_t v, bool broken = false) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
    uint32_t be = broken ? v + 1 : v;
    for (int i = 0; i < 4; ++i) p[4 + i] = static_cast<uint8_t>(be >> (8 * (3 - i)));
}

std::vector<uint8_t> record(const std::vector<uint8_t>& name, uint32_t extent, uint32_t size,
                            bool directory, bool broken = false) {
    // Records have an even length: an 8-byte name needs 41 bytes and takes 42. The length is
    // stored in one byte, so a name can have at most 221 bytes.
    size_t length = 33 + name.size();
    if (length & 1) ++length;
    std::vector<uint8_t> r(length, 0);
    r[0] = static_cast<uint8_t>(length);
    put733(&r[2], extent, broken);
    put733(&r[10], size, broken);
    r[25] = directory ? 2 : 0;
    r[28] = 1;
    r[32] = static_cast<uint8_t>(name.size());
    std::memcpy(&r[33], name.data(), name.size());
    return r;
}

struct Builder {
    std::vector<uint8_t> image;
    uint32_t next_sector;

    // Rounds up to whole sectors, and even an empty file gets one: 0 and 2048 bytes take one
    // sector, 2049 take two. The resize may move the image, so pointers into it must be fetched
    // again after each call.
    uint32_t allocate(size_t bytes) {
        uint32_t s = next_sector;
        next_sector += static_cast<uint32_t>((bytes + 2047) / 2048);
        if (bytes == 0) next_sector += 1;
        image.resize(static_cast<size_t>(next_sector) * 2048, 0);
        return s;
    }
    // Writes a directory; returns its extent and size.
    std::pair<uint32_t, uint32_t> directory(const std::vector<IsoRecord>& entries, uint32_t parent,
                                            uint32_t parent_size) {
        // The directory takes its sector before its contents, because subdirectories must record
        // their parent's extent. Files are placed next, then subdirectories recursively, and the
        // records are written once every extent is known.
        uint32_t self = allocate(2048);
        std::vector<std::pair<uint32_t, uint32_t>> placed;
        for (const auto& e : entries) {
            placed.push_back({0, 0});
            if (!e.directory) {
                uint32_t s = allocate(e.data.size());
                std::memcpy(image.data() + static_cast<size_t>(s) * 2048, e.data.data(),
                            e.data.size());
                placed.back() = {s, static_cast<uint32_t>(e.data.size())};
            }
        }
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].directory) placed[i] = directory(entries[i].children, self, 2048);
        }
        std::vector<uint8_t> dir;
        auto add = [&dir](const std::vector<uint8_t>& r) {
            dir.insert(dir.end(), r.begin(), r.end());
        };
        add(record({0}, self, 2048, true));
        // A parent of 0 marks the root, whose parent entry points to itself; real extents start at
        // 18, so 0 can't be one.
        add(record({1}, parent ? parent : self, parent ? parent_size : 2048, true));
        for (size_t i = 0; i < entries.size(); ++i) {
            add(record(entries[i].name, placed[i].first, placed[i].second, entries[i].directory));
        }
        // A directory is exactly one sector, so its records must fit in 2048 bytes, 68 of which go
        // to the self and parent entries.
        dir.resize(2048, 0);
        std::memcpy(image.data() + static_cast<size_t>(self) * 2048, dir.data(), 2048);
        return {self, 2048};
    }
};

}  // namespace

std::vector<uint8_t> cdrom_make_iso(const std::vector<IsoRecord>& root, const IsoOptions& options) {
    Builder b;
    // Sectors 0 to 15 stay zero, 16 holds the volume descriptor and 17 the terminator, so the root
    // directory lands in sector 18.
    b.next_sector = 18;
    b.image.assign(18 * 2048, 0);
    auto [extent, size] = b.directory(root, 0, 0);
    // Taken only after the tree is built, since allocation may have moved the image.
    uint8_t* pvd = b.image.data() + 16 * 2048;
    pvd[0] = 1;
    std::memcpy(pvd + 1, "CD001", 5);
    pvd[6] = 1;
    // A negative override keeps the real size. Otherwise only the descriptor's copy of the root
    // record changes; the directory's own self entry still says 2048.
    uint32_t recorded =
        options.root_size_override >= 0 ? static_cast<uint32_t>(options.root_size_override) : size;
    auto r = record({0}, extent, recorded, true, options.break_root_byte_order);
    std::memcpy(pvd + 156, r.data(), 34);
    uint8_t* term = b.image.data() + 17 * 2048;
    term[0] = 255;
    std::memcpy(term + 1, "CD001", 5);
    return b.image;
}
