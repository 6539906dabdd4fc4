// Running the headless runner on hostile programs and files.
#pragma once
#include <string>
#include <vector>

#include "support/process.h"

std::string headless_runner_path();
// Assembles tests/hostile/fixtures/NAME.s with binutils into a flat
// big-endian program in the build tree; its path, or "" when that failed.
std::string assemble_hostile_fixture(const std::string& name);
// True when the output holds a report of AddressSanitizer or
// UndefinedBehaviorSanitizer.
bool sanitizer_report(const std::string& output);
// The unprivileged user the card tests run as when the tests run as root.
constexpr int UNPRIVILEGED_ID = 65534;  // nobody, nogroup
// argv run as that user when the tests run as root (through setpriv), else
// as it is.
std::vector<std::string> as_unprivileged_user(std::vector<std::string> argv);
