// Minimal stand-in until the BIOS CD services land.
#include "cdrom/bios_services.h"

void bios_load_request() {}
