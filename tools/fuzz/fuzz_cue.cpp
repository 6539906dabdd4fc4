// Fuzz target: a CUE sheet's text, parsed against a folder holding three BIN
// files (data.bin, audio.bin, one.bin), and every usable track's place read.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "cdrom/cue.h"

namespace {

std::string folder;
int quiet = -1;
int loud = -1;

void make_file(const std::string& name, size_t bytes) {
    std::FILE* f = std::fopen((folder + name).c_str(), "wb");
    if (!f) return;
    for (size_t i = 0; i < bytes; ++i) std::fputc(static_cast<int>(i * 7), f);
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    // libcue complains of every bad sheet on standard error, which libFuzzer
    // needs for its own report: the complaints go to /dev/null around each parse.
    quiet = open("/dev/null", O_WRONLY);
    loud = dup(2);
    char tmpl[] = "/tmp/kelvo-fuzz-cue-XXXXXX";
    if (!mkdtemp(tmpl)) return 0;
    char real[4096];
    if (!realpath(tmpl, real)) return 0;
    folder = std::string(real) + "/game/";
    std::string mk = std::string(real) + "/game";
    mkdir(mk.c_str(), 0700);
    make_file("data.bin", 40 * 2352);
    make_file("audio.bin", 30 * 2352);
    make_file("one.bin", 60 * 2352);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > CUE_BYTES_MAX) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CueSheet sheet;
    const char* failure = "";
    dup2(quiet, 2);
    const bool parsed = cue_parse(text.c_str(), folder, sheet, failure);
    dup2(loud, 2);
    if (parsed) {
        uint64_t sum = 0;
        for (const CueTrack& t : sheet.tracks)
            if (t.usable) sum += t.offset + t.length;
        if (sum == 1) std::puts("");
    }
    return 0;
}
