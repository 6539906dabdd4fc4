// IPL.TXT and the typed game files.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "state/machine.h"

// What a game file is, from its extension.
enum class FileType : int32_t {
    Prg = 0,    // program RAM
    Fix = 1,    // fix RAM, converted
    Spr = 2,    // sprite RAM, converted
    Z80 = 3,    // Z80 RAM
    Pcm = 4,    // PCM RAM
    Pat = 5,    // patches Z80 RAM
    AType = 8,  // program RAM, as PRG
    Other = 15  // read and dropped
};

struct LoadEntry {
    char name[16];  // NUL-terminated, at most 15 characters
    uint32_t address;
    uint32_t bank;  // 0-3
    FileType type;
};

constexpr int32_t LOAD_LIST_MAX = 32;
extern std::array<LoadEntry, LOAD_LIST_MAX> load_list;
extern int32_t load_count;

// The loader's progress is the machine's (FrameState::load_finished).
inline constexpr int32_t& load_finished = machine.state.frame.load_finished;

// Every file passes through these 2048 bytes of program RAM, as plain host
// bytes in file order.
constexpr uint32_t TRANSFER_AREA_ADDRESS = 0x111204;
constexpr uint32_t TRANSFER_AREA_SIZE = 2048;
inline constexpr uint8_t*& transfer_area = machine.wiring.transfer_area;
// Points transfer_area at its place in the current program RAM.
void transfer_area_attach();

FileType file_type(const char* extension);

// Checks that a listed file can be opened; the loader's own check opens and
// closes it in the game data source.
using FileCheck = bool (*)(const char* name);
bool source_file_exists(const char* name);

// Parses IPL.TXT text (length bytes; a zero byte also ends it) into
// load_list from its start. Returns load_count.
int32_t ipl_parse(const char* text, size_t length, FileCheck check);

int boot_load();
void load_entry(int index);
// Stores the first count bytes of transfer_area, the file of load_list[index]
// from byte offset on. Returns false when part of them fell outside the
// destination memory and was dropped.
bool store_chunk(int index, uint32_t offset, uint32_t count);
// Applies one piece of a PAT file (in transfer_area byte order, swapped in
// place) to Z80 RAM.
void pat_apply(uint8_t* piece, uint32_t count, uint32_t address, uint32_t bank);
