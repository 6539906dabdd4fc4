// The program's version, as the program and its save states report it.
#pragma once

inline constexpr char KELVO_VERSION[] = "0.9.0";
