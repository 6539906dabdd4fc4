// The BIOS's CD file-loading service.
#pragma once
#include <cstdint>

#include "cdrom/loader.h"

// The BIOS's own file list in work RAM: 32 records of 32 bytes.
constexpr uint32_t BIOS_FILE_RECORD = 0x115A06;
constexpr uint32_t BIOS_FILE_RECORD_SIZE = 32;
constexpr int BIOS_FILE_RECORD_COUNT = 32;

// Called when the 68000 has executed TRAP_LOAD_FILES: loads the request list
// that register A0 points at.
void bios_load_request();
// The same service for a request list at list_address.
void bios_load_list(uint32_t list_address);

// Clears the BIOS's file records and copies the request list at list_address
// into them. Returns the number of records filled.
int bios_copy_request(uint32_t list_address);
// Builds load_list from the BIOS's file records; check is called for each
// file (the service opens and closes it at once).
void bios_build_load_list(FileCheck check);
