// kelvo2x-headless: runs the program's own path without a window, for tests,
// benchmarks and users' own automation.
//
//   kelvo2x-headless --home DIR [--game PATH | --prg FILE] [--frames N]
//                    [--buttons FILE] [--screenshot FRAME:FILE.png ...]
//                    [--screenshots-every K --out DIR] [--wav FILE] [--no-pacing]
//
// Without --game and --prg it runs the whole program, browser included (see
// usage()).
#include <SDL/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/browser.h"
#include "frontend/text.h"
#include "machine/frame_loop.h"
#include "machine/game_start.h"
#include "common/machine_values.h"
#include "common/memory.h"
#include "machine/startup.h"
#include "memmap/address_map.h"
#include "memmap/input.h"
#include "platform/platform.h"
#include "png_write.h"
#include "sound/sound.h"

namespace {

struct Options {
    std::string home;
    std::string game;
    std::string prg;
    long frames = 60;
    std::string buttons;
    std::vector<std::pair<long, std::string>> screenshots;
    long every = 0;
    std::string out;
    std::string wav;
    bool pacing = true;
};

void usage() {
    std::fprintf(stderr,
                 "usage: kelvo2x-headless --home DIR [--game PATH | --prg FILE] [--frames N]\n"
                 "         [--buttons FILE] [--screenshot FRAME:FILE.png ...]\n"
                 "         [--screenshots-every K --out DIR] [--wav FILE] [--no-pacing]\n"
                 "  --game PATH  start that game (folder, zip or ISO) with run mode 3\n"
                 "  --prg FILE   load a 68000 program (big-endian) at address 0 and run it\n"
                 "               from its reset vector, without a game's files\n"
                 "  --buttons    lines 'FRAME BUTTON...', held from that frame on; buttons:\n"
                 "               up down left right up-left up-right down-left down-right\n"
                 "               start select a b x y l r vol+ vol- push (or none)\n"
                 "  FRAME counts the frames run so far: 0 before the first one\n"
                 "  without --game and --prg the whole program runs: the file browser in\n"
                 "  roms/ of the home, then the chosen game, until the script quits it\n"
                 "  (start select) or the game exits; --frames, --screenshot and --wav are\n"
                 "  not used then. Every poll of the buttons is a frame there, and the\n"
                 "  browser's clock advances 1/60 second per poll, so a held up or down\n"
                 "  steps the cursor on its first frame, 25 frames later, then every 3\n");
}

const std::map<std::string, int> button_bits{
    {"up", 0},     {"up-left", 1},     {"left", 2},   {"down-left", 3}, {"down", 4},
    {"down-right", 5}, {"right", 6},   {"up-right", 7}, {"start", 8},   {"select", 9},
    {"l", 10},     {"r", 11},          {"a", 12},     {"b", 13},        {"x", 14},
    {"y", 15},     {"vol+", 16},       {"vol-", 17},  {"push", 18},
};

// Frame number -> button word held from that frame on.
std::map<long, uint32_t> button_script;
long current_frame = 0;

bool read_button_script(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "kelvo2x-headless: cannot read %s\n", path.c_str());
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line);
        long frame;
        if (!(words >> frame)) continue;  // blank or comment line
        uint32_t word = 0;
        std::string name;
        while (words >> name) {
            if (name == "none") continue;
            auto it = button_bits.find(name);
            if (it == button_bits.end()) {
                std::fprintf(stderr, "kelvo2x-headless: %s:%d: unknown button '%s'\n",
                             path.c_str(), number, name.c_str());
                return false;
            }
            word |= 1u << it->second;
        }
        button_script[frame] = word;
    }
    return true;
}

uint32_t scripted_buttons() {
    auto it = button_script.upper_bound(current_frame);
    if (it == button_script.begin()) return 0;
    return std::prev(it)->second;
}

bool load_prg(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::printf("Loading File Failed: %s\n", path.c_str());
        return false;
    }
    // Only what program RAM holds is read: a larger file is cut there.
    std::vector<char> data(PRG_RAM_SIZE);
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    data.resize(static_cast<size_t>(in.gcount()));
    std::memset(mem.prg_ram, 0, PRG_RAM_SIZE);
    std::memset(mem.z80_ram, 0, Z80_RAM_SIZE);
    address_map_init();
    input_reset();
    size_t n = std::min(data.size(), PRG_RAM_SIZE);
    for (size_t i = 0; i < n; ++i) mem.prg_ram[i ^ 1] = static_cast<uint8_t>(data[i]);
    game_ngh = 0;
    game_index = GAME_INDEX_UNLISTED;
    first_boot_done = 0;
    machine_running = 1;
    return true;
}

// A WAV file of 16-bit stereo at the output rate, one frame's samples per
// emulated frame.
struct WavWriter {
    FILE* f = nullptr;
    uint32_t frames_written = 0;
    uint64_t sample_clock = 0;
    bool open(const std::string& path) {
        f = std::fopen(path.c_str(), "wb");
        if (!f) return false;
        uint8_t header[44] = {};
        std::fwrite(header, 1, sizeof header, f);
        return true;
    }
    void frame() {
        // 22050 / 60 = 367.5 sample frames per emulated frame.
        uint64_t next = (sample_clock + 1) * OUTPUT_RATE / 60;
        uint64_t count = next - sample_clock * OUTPUT_RATE / 60;
        ++sample_clock;
        std::vector<int16_t> silence(count * 2, 0);
        std::fwrite(silence.data(), sizeof(int16_t), silence.size(), f);
        frames_written += static_cast<uint32_t>(count);
    }
    void close() {
        if (!f) return;
        uint32_t data_bytes = frames_written * 4;
        auto put32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
        auto put16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
        std::fseek(f, 0, SEEK_SET);
        std::fwrite("RIFF", 1, 4, f);
        put32(36 + data_bytes);
        std::fwrite("WAVEfmt ", 1, 8, f);
        put32(16);
        put16(1);
        put16(2);
        put32(OUTPUT_RATE);
        put32(OUTPUT_RATE * 4);
        put16(4);
        put16(16);
        std::fwrite("data", 1, 4, f);
        put32(data_bytes);
        std::fclose(f);
        f = nullptr;
    }
};

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--no-pacing") {
            o.pacing = false;
            continue;
        }
        if (a == "--help" || a == "-h") return false;
        static const char* const with_value[] = {"--home",   "--game",   "--prg",
                                                 "--frames", "--buttons", "--screenshots-every",
                                                 "--out",    "--wav",    "--screenshot"};
        if (std::find(std::begin(with_value), std::end(with_value), a) == std::end(with_value)) {
            std::fprintf(stderr, "kelvo2x-headless: unknown option %s\n", a.c_str());
            return false;
        }
        if (!(v = value())) {
            std::fprintf(stderr, "kelvo2x-headless: %s needs a value\n", a.c_str());
            return false;
        }
        if (a == "--home") o.home = v;
        else if (a == "--game") o.game = v;
        else if (a == "--prg") o.prg = v;
        else if (a == "--frames") o.frames = std::strtol(v, nullptr, 10);
        else if (a == "--buttons") o.buttons = v;
        else if (a == "--screenshots-every") o.every = std::strtol(v, nullptr, 10);
        else if (a == "--out") o.out = v;
        else if (a == "--wav") o.wav = v;
        else if (a == "--screenshot") {
            std::string s = v;
            auto colon = s.find(':');
            if (colon == std::string::npos) {
                std::fprintf(stderr, "kelvo2x-headless: --screenshot takes FRAME:FILE.png\n");
                return false;
            }
            o.screenshots.emplace_back(std::strtol(s.substr(0, colon).c_str(), nullptr, 10),
                                       s.substr(colon + 1));
        }
    }
    if (o.home.empty()) {
        std::fprintf(stderr, "kelvo2x-headless: --home is required\n");
        return false;
    }
    if (o.every > 0 && o.out.empty()) {
        std::fprintf(stderr, "kelvo2x-headless: --screenshots-every needs --out DIR\n");
        return false;
    }
    if (!o.game.empty() && !o.prg.empty()) {
        std::fprintf(stderr, "kelvo2x-headless: give --game or --prg, not both\n");
        return false;
    }
    return true;
}

std::string absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        usage();
        return 2;
    }
    // Paths given relative to where the runner was started.
    o.game = absolute(o.game);
    o.prg = absolute(o.prg);
    o.buttons = absolute(o.buttons);
    o.out = absolute(o.out);
    o.wav = absolute(o.wav);
    for (auto& s : o.screenshots) s.second = absolute(s.second);

    if (chdir(o.home.c_str()) != 0) {
        std::fprintf(stderr, "kelvo2x-headless: cannot enter %s\n", o.home.c_str());
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    if (!o.buttons.empty()) {
        if (!read_button_script(o.buttons)) return 2;
    }
    platform_set_button_source(scripted_buttons);

    if (o.game.empty() && o.prg.empty()) {
        // The program's own path, browser included. Each poll of the buttons
        // is a frame, in the browser as in the game, and the browser's key
        // repeat runs on these frames (1/60 second each) instead of the wall
        // clock: the browser polls far more often than 60 times a second, so
        // a script means the same however fast the machine is.
        platform_set_button_source([] {
            uint32_t w = scripted_buttons();
            ++current_frame;
            return w;
        });
        browser_ticks = [] { return static_cast<uint32_t>(1000 + current_frame * 1000 / 60); };
    }
    // Nobody can confirm the message of a failed start-up: it ends the run.
    message_screen_waits = false;
    if (!startup_prepare()) return 1;
    if (o.game.empty() && o.prg.empty()) return startup_run();

    run_mode = 3;
    if (!o.prg.empty()) {
        if (!load_prg(o.prg)) return 1;
    } else {
        std::snprintf(game_path, sizeof game_path, "%s", o.game.c_str());
        if (!startup_start_game()) return 0;
    }

    WavWriter wav;
    if (!o.wav.empty()) {
        if (!wav.open(o.wav)) {
            std::fprintf(stderr, "kelvo2x-headless: cannot write %s\n", o.wav.c_str());
            return 1;
        }
        std::fprintf(stderr, "kelvo2x-headless: the sound chip is not emulated yet; %s holds "
                             "silence\n", o.wav.c_str());
    }

    auto shoot = [&](const std::string& path) {
        if (!write_surface_png(screen, path))
            std::fprintf(stderr, "kelvo2x-headless: cannot write %s\n", path.c_str());
    };

    if (frame_loop_begin()) {
        uint32_t start = SDL_GetTicks();
        for (current_frame = 0; current_frame < o.frames;) {
            frame_step();
            if (o.pacing) frame_pacing();
            if (wav.f) wav.frame();
            ++current_frame;
            for (auto& s : o.screenshots)
                if (s.first == current_frame) shoot(s.second);
            if (o.every > 0 && current_frame % o.every == 0) {
                char name[64];
                std::snprintf(name, sizeof name, "/frame-%06ld.png", current_frame);
                shoot(o.out + name);
            }
            if (!machine_running) break;
        }
        uint32_t ms = SDL_GetTicks() - start;
        std::fprintf(stderr, "kelvo2x-headless: %ld frames in %u ms (%.1f frames per second)\n",
                     current_frame, ms, ms ? current_frame * 1000.0 / ms : 0.0);
    }
    wav.close();
    return 0;
}
