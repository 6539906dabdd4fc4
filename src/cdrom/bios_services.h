// The BIOS's CD file-loading service.
#pragma once

void bios_load_request();
