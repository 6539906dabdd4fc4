// The desktop program's command line: options, then an optional game to start
// at once instead of the file browser.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "machine/startup.h"

namespace {

void usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: kelvo2x [--mode 1|2|3] [--scale N] [PATH]\n"
                 "       kelvo2x --help | --version\n"
                 "Kelvo/2X, a Neo Geo CD emulator. Start it in its home folder (kelvo.bin,\n"
                 "backup.bin, roms/).\n"
                 "  PATH        start this game at once: a folder holding IPL.TXT, a zip\n"
                 "              archive, an ISO image or a CUE sheet (without it: the file\n"
                 "              browser)\n"
                 "  --mode M    1: sound and frame skipping (the default), 2: frame skipping\n"
                 "              without sound, 3: every frame drawn, no sound\n"
                 "  --scale N   window size: N times 320x240 (default: the largest that fits)\n"
                 "  --help      this text; --version the program's version\n");
}

// Accepts the text only if strtol consumes all of it and the value lies in low..high; otherwise
// out keeps its old value. "3" passes for 1..3, while "3x" stops with end at the x and fails. A
// number too large for long comes back clamped to the limit of long, so the range test rejects it
// too.
bool number_option(const char* text, int low, int high, int& out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < low || v > high) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

// Arguments are handled left to right, so --help or --version ends the program only if nothing
// before it was rejected. A repeated option overwrites the earlier value. Bad arguments return 2.
int main(int argc, char** argv) {
    StartOptions options;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            usage(stdout);
            return 0;
        }
        if (!std::strcmp(a, "--version")) {
            std::printf("Kelvo/2X %s\n", kelvo_version_text());
            return 0;
        }
        // Without a following argument the option falls through to the leading-dash test below and
        // is reported as unknown.
        if ((!std::strcmp(a, "--mode") || !std::strcmp(a, "--scale")) && i + 1 < argc) {
            const bool mode = !std::strcmp(a, "--mode");
            // The increment consumes the value, so argv[i] in the message below is the rejected
            // text. A scale of 0 is refused here and comes only from leaving the option out.
            if (!number_option(argv[++i], mode ? 1 : 1, mode ? 3 : 16,
                               mode ? options.run_mode : options.scale)) {
                std::fprintf(stderr, "kelvo2x: %s takes %s, not '%s'\n", a,
                             mode ? "1, 2 or 3" : "a factor from 1 to 16", argv[i]);
                return 2;
            }
            continue;
        }
        if (a[0] == '-' || !options.game.empty()) {
            std::fprintf(stderr, "kelvo2x: unknown option or second game '%s'\n", a);
            usage(stderr);
            return 2;
        }
        options.game = a;
    }
    // Checks only that the path exists, not what kind of file it is.
    if (!options.game.empty()) {
        struct stat st;
        if (stat(options.game.c_str(), &st) != 0) {
            std::fprintf(stderr, "kelvo2x: cannot find the game '%s'\n", options.game.c_str());
            return 2;
        }
    }
    return startup(options);
}
