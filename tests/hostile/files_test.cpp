// Hostile and damaged game files, made with the real tools: sizes that no
// disc holds, FIFOs and symbolic links in a game's folder, damaged archives
// and a skin picture of 8000x8000 pixels. Each is run through the headless
// runner, which must end normally and say what it refused.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bios_pad.h"
#include "support/hostile_run.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace fs = std::filesystem;

namespace {

// The command goes through the shell, which is what lets callers use cd, && and redirections.
// Paths are pasted in without quotes, so they must hold no spaces or shell characters.
int run(const std::string& command) {
    return std::system(command.c_str());
}

// Overwrites bytes in place. Mode "r+b" needs the file to exist and keeps the rest of it, so sizes
// and offsets elsewhere stay as the tool wrote them. The ASSERT leaves only this function; the
// calling lambda goes on.
void patch(const fs::path& file, long offset, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(file.c_str(), "r+b");
    ASSERT_NE(f, nullptr) << file;
    std::fseek(f, offset, SEEK_SET);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The 32-bit both-byte-order field of ISO 9660.
std::vector<uint8_t> both_orders(uint32_t v) {
    // Low byte first, then the same value high byte first: 0xC0000000 becomes 00 00 00 C0 C0 00 00
    // 00.
    return {static_cast<uint8_t>(v),       static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24),
            static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 8),  static_cast<uint8_t>(v)};
}

// The offset of the zip header with that signature whose name (at
// name_offset in the header) is name.
size_t zip_header(const fs::path& zip, const std::string& signature, size_t name_offset,
                  const std::string& name) {
    const auto bytes = read_file(zip);
    // Built from a pair of iterators, so the zero bytes of the archive do not end the string and
    // find() searches all of it.
    const std::string all(bytes.begin(), bytes.end());
    for (size_t at = all.find(signature); at != std::string::npos;
         at = all.find(signature, at + 1)) {
        // The signature alone is not enough, since each member has a header with the same one.
        // Only name.size() characters are compared, so a longer name that begins with name would
        // match too.
        if (all.compare(at + name_offset, name.size(), name) == 0) return at;
    }
    // ADD_FAILURE marks the test as failed without returning, which a function with a result
    // needs; the caller then carries on with offset 0.
    ADD_FAILURE() << name << " not found in " << zip;
    return 0;
}

// Sector 16 holds the volume descriptor, the root directory's record starts at byte 156 of it and
// the data length at byte 10 of the record: 32768 + 156 + 10 = 32934.
constexpr long ROOT_SIZE_FIELD = 16 * 2048 + 156 + 10;

// A disc folder whose IPL.TXT lists one program.
fs::path disc_folder(const fs::path& where) {
    // PROG.PRG is listed but not created here. Each case that needs it puts its own file, FIFO or
    // link in that place.
    const fs::path disc = where / "disc";
    fs::create_directories(disc);
    write_text(disc / "IPL.TXT", "PROG.PRG,0,0\r\n");
    return disc;
}

// One hostile game and what the runner must print about it. The name labels failures through
// SCOPED_TRACE.
struct FileCase {
    const char* name;
    // Makes the game in dir; returns the path given to --game.
    std::function<std::string(const fs::path& dir)> make;
    std::vector<std::string> expected;  // in the output, in this order
    // Texts that must not occur anywhere in the output.
    std::vector<std::string> absent;
};

// Each case builds its game in a fresh home folder, runs two unpaced frames and is judged by the
// exit status, the printed texts and the saved card.
TEST(HostileFiles, AreRefusedWithAMessageAndNeverHangOrCrash) {
    for (const char* tool : {"genisoimage", "zip", "mkfifo", "truncate"})
        if (!tool_available(tool)) GTEST_SKIP() << tool << " is missing";
    const FileCase cases[] = {
        {"a sparse image whose root directory claims 3 GiB",
         [](const fs::path& dir) {
             const fs::path iso = dir / "big.iso";
             disc_folder(dir);
             run("genisoimage -quiet -o " + iso.string() + " " + (dir / "disc").string());
             patch(iso, ROOT_SIZE_FIELD, both_orders(0xC0000000u));
             // Extending the file leaves a hole, so it takes hardly any disk space. At 3400000000
             // bytes it is longer than the 3221225472 the directory claims, so the refusal
             // expected here is the one for the image's size.
             run("truncate -s 3400000000 " + iso.string());
             return iso.string();
         },
         {"Damaged archive: ", "big.iso (an image larger than a disc)\nArchive: "},
         {}},
        {"a root directory that claims 3 GiB",
         [](const fs::path& dir) {
             const fs::path iso = dir / "root.iso";
             disc_folder(dir);
             run("genisoimage -quiet -o " + iso.string() + " " + (dir / "disc").string());
             // The same claim as above, but the image keeps its small real size, so the
             // directory's own size has to be refused.
             patch(iso, ROOT_SIZE_FIELD, both_orders(0xC0000000u));
             return iso.string();
         },
         {"(3221225472 bytes) is larger than a disc\n",
          "root.iso (a directory larger than a disc)\nArchive: "},
         {}},
        {"a zip member that claims 2 GiB",
         [](const fs::path& dir) {
             const fs::path disc = disc_folder(dir);
             write_text(disc / "PROG.PRG", "0123456789");
             // -0 stores the members without compression and -X leaves out extra file attributes.
             // The archive is written beside the disc folder, not into it.
             run("cd " + disc.string() + " && zip -q -X -0 ../claims.zip IPL.TXT PROG.PRG");
             // The member's uncompressed size, in its local header and in the
             // central directory.
             const fs::path zip = dir / "claims.zip";
             // The name starts at byte 30 of a local header and the uncompressed size at byte 22.
             // The bytes 00 00 00 80, low byte first, are 0x80000000 = 2147483648.
             patch(zip, static_cast<long>(zip_header(zip, "PK\x03\x04", 30, "PROG.PRG") + 22),
                   {0x00, 0x00, 0x00, 0x80});
             // In a central directory entry the name starts at byte 46 and the size at byte 24.
             // Both copies are changed so that they agree.
             patch(zip, static_cast<long>(zip_header(zip, "PK\x01\x02", 46, "PROG.PRG") + 24),
                   {0x00, 0x00, 0x00, 0x80});
             return zip.string();
         },
         {"Damaged archive: ",
          "claims.zip: PROG.PRG claims 2147483648 bytes, more than a disc holds\n",
          "Loading File Failed: PROG.PRG\n"},
         {}},
        {"a zip member far larger than its memory is inflated only as far as it is used",
         [](const fs::path& dir) {
             const fs::path disc = disc_folder(dir);
             run("head -c 67108864 /dev/zero > " + (disc / "PROG.PRG").string());
             run("cd " + disc.string() + " && zip -q -X ../long.zip IPL.TXT PROG.PRG");
             // Garbage in the deflated data beyond the first 2 MiB it holds (zero
             // bytes: the ones of a long run of zeros decode to the same run).
             const fs::path zip = dir / "long.zip";
             // The zeros compress evenly, so three quarters into the archive lies roughly 48 MiB
             // into the 64 MiB of data. A reader that went that far would meet the damage, and the
             // absent texts "cannot be read" and "CRC" show that none did.
             patch(zip, static_cast<long>(fs::file_size(zip) * 3 / 4),
                   std::vector<uint8_t>(64, 0x00));
             return zip.string();
         },
         {"Loading File: PROG.PRG(67108864)\n", "PROG.PRG does not fit its memory"},
         {"cannot be read", "CRC"}},
        {"a FIFO named by IPL.TXT",
         [](const fs::path& dir) {
             const fs::path disc = disc_folder(dir);
             // Opening a FIFO for reading blocks until somebody writes to it, and nobody does
             // here. A runner that opened it before looking at its type would run into the
             // timeout.
             run("mkfifo " + (disc / "PROG.PRG").string());
             return (disc / "IPL.TXT").string();
         },
         {"PROG.PRG: not a regular file\n", "Loading File Failed: PROG.PRG\n"},
         {}},
        {"a symbolic link out of the game's folder",
         [](const fs::path& dir) {
             const fs::path disc = disc_folder(dir);
             // The target is an ordinary readable file, so only the place it resolves to can be
             // the reason for the refusal. The absent text "Loading File: " differs from the
             // expected "Loading File Failed: ", so the two do not clash.
             run("ln -s /etc/passwd " + (disc / "PROG.PRG").string());
             return (disc / "IPL.TXT").string();
         },
         {"PROG.PRG: lies outside the game's folder\n", "Loading File Failed: PROG.PRG\n"},
         {"Loading File: PROG.PRG"}},
        {"an IPL.TXT that links out of the game's folder",
         [](const fs::path& dir) {
             // disc_folder() is not used because it would write a real IPL.TXT, and ln -s fails on
             // a name that is taken.
             const fs::path disc = dir / "linked";
             fs::create_directories(disc);
             write_text(dir / "elsewhere.txt", "PROG.PRG,0,0\r\n");
             // A relative link is resolved from the folder that holds it, so this one leads from
             // linked/ to elsewhere.txt beside it.
             run("ln -s ../elsewhere.txt " + (disc / "IPL.TXT").string());
             return (disc / "IPL.TXT").string();
         },
         {"IPL.TXT: lies outside the game's folder\n"},
         {}},
        {"a symbolic link inside the game's folder",
         [](const fs::path& dir) {
             const fs::path disc = disc_folder(dir);
             fs::create_directories(disc / "data");
             write_text(disc / "data" / "REAL.PRG", std::string(64, 'N'));
             // The counterpart of the refused links: this one stays inside the folder and must
             // load, under the link's name and with the target's 64 bytes.
             run("ln -s data/REAL.PRG " + (disc / "PROG.PRG").string());
             return (disc / "IPL.TXT").string();
         },
         {"Loading File: PROG.PRG(64)\n"},
         {"lies outside"}},
        {"a damaged zip archive",
         [](const fs::path& dir) {
             const fs::path disc = disc_folder(dir);
             write_text(disc / "PROG.PRG", std::string(5000, 'x'));
             run("cd " + disc.string() + " && zip -q -X ../good.zip IPL.TXT PROG.PRG");
             // A zip's central directory stands at its end, so the first 100 bytes keep the
             // opening local header and lose the index.
             run("head -c 100 " + (dir / "good.zip").string() + " > " + (dir / "cut.zip").string());
             return (dir / "cut.zip").string();
         },
         {"Damaged archive: ", "cut.zip (not a readable zip archive)\nArchive: ",
          "Archive mode: Raw\n"},
         {}},
        {"a damaged ISO image",
         [](const fs::path& dir) {
             disc_folder(dir);
             run("genisoimage -quiet -o " + (dir / "good.iso").string() + " " +
                 (dir / "disc").string());
             // The volume descriptor is there, the root directory is not.
             run("head -c 34816 " + (dir / "good.iso").string() + " > " +
                 (dir / "cut.iso").string());
             return (dir / "cut.iso").string();
         },
         {"Damaged archive: ", "cut.iso (a directory outside the image)\nArchive: "},
         {}},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so a backup.bin found at the end was written by this very
        // run.
        TempDir home;
        write_file(home.path / "kelvo.bin", pad_bios_image({}));
        const std::string game = c.make(home.path);
        ProcessOptions options;
        options.timeout_ms = 60000;
        auto r = run_process({headless_runner_path(), "--home", home.path.string(), "--game", game,
                              "--frames", "2", "--no-pacing"},
                             options);
        // A timeout ends the whole test here; the checks below only record their failure, and the
        // remaining cases still run.
        ASSERT_FALSE(r.timed_out) << r.output;
        // A game that cannot start ends the run with status 1 and says why;
        // one that starts runs its frames and ends with 0.
        const bool refused = r.output.find("\nCannot start ") != std::string::npos;
        EXPECT_EQ(r.status, refused ? 1 : 0) << r.output;
        EXPECT_FALSE(sanitizer_report(r.output)) << r.output;
        // The search position moves past each match, which enforces the order of the expected
        // texts. A text that is not found leaves it in place, so the following ones are still
        // looked for.
        size_t at = 0;
        for (const std::string& text : c.expected) {
            const size_t found = r.output.find(text, at);
            EXPECT_NE(found, std::string::npos) << "'" << text << "' in\n" << r.output;
            if (found != std::string::npos) at = found + text.size();
        }
        for (const std::string& text : c.absent)
            EXPECT_EQ(r.output.find(text), std::string::npos) << "'" << text << "' in\n"
                                                              << r.output;
        // The card was read (there was none), so it is saved.
        EXPECT_EQ(read_file(home.path / "backup.bin").size(), 8192u) << r.output;
    }
}

// A grey PNG of width x height pixels, written row by row by libpng.
bool write_big_png(const fs::path& path, uint32_t width, uint32_t height) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handler given, libpng reports an error by jumping back to this point, so it
    // has to be set before the writing calls below.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // One row serves for the whole picture, so the 64000000 pixels of an 8000x8000 image are never
    // in memory at once.
    std::vector<png_byte> row(width, 0x40);
    for (uint32_t y = 0; y < height; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered data may reach the disk only on closing, so a failed fclose counts as a failed
    // write.
    return std::fclose(f) == 0;
}

TEST(HostileFiles, AHugeSkinPictureIsRefusedBeforeItIsDecoded) {
    TempDir home;
    write_file(home.path / "kelvo.bin", pad_bios_image({}));
    fs::create_directories(home.path / "skin0");
    fs::create_directories(home.path / "roms");
    ASSERT_TRUE(write_big_png(home.path / "skin0" / "filer.png", 8000, 8000));
    // A picture within the limit, as a control: the last check wants no message about it.
    ASSERT_TRUE(write_big_png(home.path / "skin0" / "game.png", 16, 16));
    run("mkfifo " + (home.path / "skin0" / "folder.png").string());
    // The script supplies the button press; without one the browser would wait for input and the
    // run would time out.
    write_text(home.path / "leave.txt", "0 start\n");
    auto r = run_process({headless_runner_path(), "--home", home.path.string(), "--buttons",
                          (home.path / "leave.txt").string()},
                         {});
    ASSERT_FALSE(r.timed_out) << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_FALSE(sanitizer_report(r.output)) << r.output;
    EXPECT_NE(r.output.find("skin0/filer.png: 8000x8000 pixels, more than 1024x1024: not shown\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("skin0/folder.png: not a regular file: not shown\n"), std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("skin0/game.png"), std::string::npos) << r.output;
}

}  // namespace
