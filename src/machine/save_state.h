// Save states: the whole machine record written to a file and read back.
//
// A file holds a header (magic word, format version, the game's NGH number
// and title, the emulator's version, the data's sizes and CRC-32) and then the
// machine's state packed with PackBits: every memory but the BIOS image and
// the memory card, then the records of machine.state (machine_state.h) field
// by field. Every field has a fixed width and byte order, and no host address
// or table built from the clock is stored, so a file is the same on every host.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t SAVE_STATE_VERSION = 2;
constexpr int SAVE_STATE_SLOTS = 10;

// The slot the save and load keys use (0-9).
extern int save_state_slot;

// "save/" + the game's name (or its NGH number) + the slot number.
std::string save_state_path(int slot);

// The state of the running machine as a file's bytes.
std::vector<uint8_t> save_state_make();
// Checks a whole file first; only a state that passes every check replaces
// the machine's. Returns 1 when loaded; otherwise 0 with the reason in why and
// the machine as it was.
int save_state_apply(const std::vector<uint8_t>& file, std::string& why);

// The unpacked data of the running machine, and such data loaded after the
// same checks of its blocks and values (for the fuzz target: no header, no CRC).
// With keep_memories the memories' blocks are checked for their place and
// size but the machine's memories stay as they are (any bytes are valid
// memory; the fuzz target saves the copy).
std::vector<uint8_t> save_state_data();
int save_state_apply_data(const uint8_t* data, size_t size, std::string& why,
                          bool keep_memories = false);

// The same on files; a save replaces the slot's file atomically. Both print
// what they did. 1 on success.
int save_state_write(const std::string& path);
int save_state_read(const std::string& path);
