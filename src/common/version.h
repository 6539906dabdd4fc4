// The program's one version text, as --version, the start-up line and the
// file browser show it.
#pragma once

#define KELVO_VERSION_NUMBER "0.9.0"
inline constexpr char KELVO_VERSION[] = KELVO_VERSION_NUMBER;

// The version and the day the program was built: "0.9.0 (built 2026-12-21)".
const char* kelvo_version_text();
