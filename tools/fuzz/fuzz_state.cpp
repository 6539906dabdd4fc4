// Fuzz target: loading a save state whose header and CRC are right but whose
// content is hostile, then running the machine on from it.
//
// At start the frame benchmark's disc (the busiest: sprites, fix layer, FM,
// SSG and ADPCM-A) runs in process and its state is taken after a few frame
// counts; those states are the bases. An input picks a base and a number of
// frames (1-4) and then holds patches of 8 bytes each: a 32-bit place and a
// 32-bit value, written 1, 2 or 4 bytes wide into the base's records (or, with
// the top bit of the place set, anywhere in the data, memories included). The
// patched state goes through the loader's checks; a state that passes runs the
// frames with the sound chip rendered.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

struct Base {
    std::vector<uint8_t> data;
    size_t records_at = 0;  // where the records follow the memories
};
std::vector<Base> bases;

void ignore_sound(const int16_t*, int, void*) {}

// The offset of the first record block: the five memory blocks come first.
size_t records_offset(const std::vector<uint8_t>& data) {
    size_t at = 0;
    for (int i = 0; i < 5 && at + 8 <= data.size(); ++i) {
        uint32_t n = 0;
        std::memcpy(&n, data.data() + at + 4, 4);
        at += 8 + n;
    }
    return at;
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
        Base b;
        b.data = save_state_data();
        b.records_at = records_offset(b.data);
        bases.push_back(std::move(b));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 1) return 0;
    Base& base = bases[input[0] % bases.size()];
    const int frames = 1 + ((input[0] >> 2) & 3);
    std::vector<uint8_t>& data = base.data;
    const size_t records = data.size() - base.records_at;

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
        const size_t span = (place & 0x80000000u) ? data.size() : records;
        const size_t first = (place & 0x80000000u) ? 0 : base.records_at;
        size_t at = first + (place & 0x1FFFFFFF) % span;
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
    // The next input starts from a machine that a good state can be loaded into.
    machine_running = 1;
    return 0;
}
