// Disc fixtures for the CD data tests: a small game disc as a folder, zip
// archives and ISO images in every sector layout, made with the real tools
// into the build tree.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Points the machine's memories at zeroed test buffers (allocated once).
void cdrom_test_memory();

// A file of a disc: its name (may hold "/") and its bytes.
struct DiscFile {
    std::string name;
    std::vector<uint8_t> data;
};

// The files of the standard test disc.
const std::vector<DiscFile>& cdrom_test_disc();
const std::vector<uint8_t>& cdrom_disc_file(const std::string& name);

// The folder holding the standard disc in every form; built once, shared by
// every test process:
//   disc/            the folder (disc/IPL.TXT is the browser's path)
//   disc.iso         ISO 9660, 2048-byte sectors (layout 0)
//   disc-N.img       the same image in layout N (1-4)
//   disc-xorriso.iso the folder made into an image by xorriso
//   disc.zip         the files at the top level, names in lower case
//   nested.zip       the files inside a folder GAME/
std::string cdrom_fixture_dir();

// Writes files into dir (made fresh).
void cdrom_write_folder(const std::string& dir, const std::vector<DiscFile>& files);
// A scratch folder for one test, under the build tree, made fresh.
std::string cdrom_scratch_dir(const std::string& name);

std::vector<uint8_t> cdrom_read_file(const std::string& path);
void cdrom_write_file(const std::string& path, const std::vector<uint8_t>& data);
int cdrom_run(const std::string& command);

// A hand-made ISO 9660 image of 2048-byte sectors with one root directory,
// for the cases the real tools will not write.
struct IsoRecord {
    std::vector<uint8_t> name;  // as stored, e.g. "ABC.;1"
    std::vector<uint8_t> data;
    bool directory = false;
    std::vector<IsoRecord> children;  // for a directory
};
struct IsoOptions {
    bool break_root_byte_order = false;
    int32_t root_size_override = -1;  // recorded root size, -1: the real one
};
std::vector<uint8_t> cdrom_make_iso(const std::vector<IsoRecord>& root,
                                    const IsoOptions& options = {});
IsoRecord iso_file(const std::string& name, std::vector<uint8_t> data);

// What the loader makes of a sprite or fix file it stores from offset 0 of
// a tile-aligned place: each 2048-byte piece converted on its own.
std::vector<uint8_t> loaded_sprites(std::vector<uint8_t> file);
std::vector<uint8_t> loaded_fix(std::vector<uint8_t> file);

std::vector<uint8_t> bytes_of(const std::string& text);
std::vector<uint8_t> pseudo_random_bytes(size_t size, uint32_t seed);
