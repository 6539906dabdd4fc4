// kelvo-zex: runs a CP/M Z80 exerciser (zexdoc, zexall) and prints what it prints.
// Exit status 0 when the program ended and no group printed ERROR.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cpm.h"

int main(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
        std::printf(
            "usage: kelvo-zex FILE.com\n"
            "Runs a CP/M exerciser loaded at 0x0100 and prints what it prints;\n"
            "exit status 0 when it ends and no group printed ERROR.\n");
        return argc == 2 ? 0 : 2;
    }
    if (!cpm::load(argv[1])) return 2;
    std::string out;
    uint64_t tstates = 0;
    cpm::Stop stop = cpm::run(0, &tstates, &out);
    if (!out.empty() && out.back() != '\n') std::printf("\n");
    if (stop == cpm::Stop::Stray) {
        std::printf("stopped at a HALT at %04x\n", z80_get_pc());
        return 1;
    }
    return out.find("ERROR") == std::string::npos ? 0 : 1;
}
