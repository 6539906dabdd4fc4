// Fuzz target: loading a save state whose header and CRC are right but whose
// content is hostile, then running the machine on from it.
//
// At start the frame benchmark's disc (the busiest: sprites, fix layer, FM,
// SSG and ADPCM-A) runs in process and its state is taken after a few frame
// counts; those states are the bases. An input's first byte picks a base, one
// or two frames to run, and whether the memories may be patched (one input in
// four: a load that replaces them copies 7.5 MiB and rebuilds the tile flags,
// as dear as a frame). Patches of 8 bytes each follow: a 32-bit place and a
// 32-bit value, written 1, 2 or 4 bytes wide. A place picks one of the
// state's record blocks and an offset inside it, so that the small records
// (the sound chip, the CD controller, the frame loop) are hit as often as
// video memory; with the top bit set, where memories may be patched, it is an
// offset anywhere in the data, memories and block heads included. The
// patched state goes through the loader's checks; a state that passes runs
// its frames with the sound chip rendered and the screen drawn.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bios_pad.h"
#include "common/machine_values.h"
#include "common/paths.h"
#include "machine/frame_loop.h"
#include "machine/machine.h"
#include "machine/save_state.h"
#include "machine/startup.h"
#include "sound/sound.h"

namespace {

struct Span {
    size_t at, size;
};
struct Base {
    std::vector<uint8_t> data;
    size_t records_at = 0;     // where the records follow the memories
    std::vector<Span> records;  // each record block's contents
};
std::vector<Base> bases;

void ignore_sound(const int16_t*, int, void*) {}

// The blocks of a state's data (a 4-byte tag and a 32-bit size, then the
// contents): the five memories come first, then the records.
Base base_from(std::vector<uint8_t> data) {
    Base b;
    size_t at = 0;
    for (int i = 0; at + 8 <= data.size(); ++i) {
        uint32_t n = 0;
        std::memcpy(&n, data.data() + at + 4, 4);
        if (n > data.size() - at - 8) break;
        if (i == 5) b.records_at = at;
        if (i >= 5 && n > 0) b.records.push_back({at + 8, n});
        at += 8 + n;
    }
    if (b.records.empty()) {
        std::fprintf(stderr, "fuzz_state: a state without records\n");
        std::abort();
    }
    b.data = std::move(data);
    return b;
}

bool start_disc() {
    char home[] = "/tmp/kelvo-fuzz-state-XXXXXX";
    if (!mkdtemp(home)) return false;
    const std::vector<uint8_t> bios = pad_bios_image({});
    const std::string bios_path = std::string(home) + "/kelvo.bin";
    FILE* f = std::fopen(bios_path.c_str(), "wb");
    if (!f) return false;
    std::fwrite(bios.data(), 1, bios.size(), f);
    std::fclose(f);
    // The program takes its home from the working folder; the fuzzer's own
    // files (its job logs above all) stay in the folder it was started in.
    char started_in[4096];
    if (!getcwd(started_in, sizeof started_in) || chdir(home) != 0) return false;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!startup_prepare()) return false;
    run_mode = 3;
    std::snprintf(game_path, sizeof game_path, "%s", KELVO_FRAME_BENCH_DISC "/");
    if (!startup_start_game()) return false;
    sound_set_capture(ignore_sound, nullptr);
    // The program's quit signals would only set a stop request that every
    // input clears: libFuzzer takes them instead (it sets its handlers after
    // this start), so that an interrupted campaign ends with its figures.
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) std::signal(sig, SIG_DFL);
    return chdir(started_in) == 0 && frame_loop_begin() != 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The loader's and the state's messages would only slow the run down.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    if (!start_disc()) {
        std::fprintf(stderr, "fuzz_state: the frame benchmark's disc does not start\n");
        std::abort();
    }
    int frame = 0;
    for (int at : {2, 40, 150}) {
        while (frame < at) {
            frame_step();
            ++frame;
        }
        bases.push_back(base_from(save_state_data()));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 1) return 0;
    Base& base = bases[input[0] % bases.size()];
    const int frames = 1 + ((input[0] >> 2) & 1);
    const bool memories_may_change = ((input[0] >> 3) & 3) == 3;
    std::vector<uint8_t>& data = base.data;

    // Each patch is undone after the run, so the bases stay whole.
    struct Undo {
        size_t at;
        uint32_t old;
        size_t width;
    };
    std::vector<Undo> undo;
    for (size_t i = 1; i + 8 <= size && undo.size() < 64; i += 8) {
        uint32_t place = 0, value = 0;
        std::memcpy(&place, input + i, 4);
        std::memcpy(&value, input + i + 4, 4);
        const size_t width = size_t{1} << ((place >> 29) & 3) % 3;
        size_t at;
        if (memories_may_change && (place & 0x80000000u)) {
            at = (place & 0x1FFFFFFF) % data.size();
        } else {
            const Span& r = base.records[((place >> 24) & 0x1F) % base.records.size()];
            at = r.at + (place & 0xFFFFFF) % r.size;
        }
        if (at + width > data.size()) at = data.size() - width;
        Undo u{at, 0, width};
        std::memcpy(&u.old, data.data() + at, width);
        std::memcpy(data.data() + at, &value, width);
        undo.push_back(u);
    }
    std::string why;
    // Patches of the memories are loaded; otherwise the memories, where any
    // bytes are valid, keep what the last run left (copying 7 MiB each time
    // would be most of the run).
    const bool memories_patched = std::any_of(
        undo.begin(), undo.end(), [&](const Undo& u) { return u.at < base.records_at; });
    if (save_state_apply_data(data.data(), data.size(), why, !memories_patched)) {
        for (int i = 0; i < frames && machine_running; ++i) frame_step();
    }
    for (auto u = undo.rbegin(); u != undo.rend(); ++u)
        std::memcpy(data.data() + u->at, &u->old, u->width);
    // The next input starts from a machine that a good state can be loaded
    // into: a game that asked to stop (its exit trap) is taken back.
    frame_requests.stop = 0;
    machine_running = 1;
    return 0;
}
