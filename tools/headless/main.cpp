// kelvo2x-headless: runs the program's own path without a window, for tests,
// benchmarks and users' own automation.
//
//   kelvo2x-headless --home DIR [--game PATH | --prg FILE] [--frames N]
//                    [--buttons FILE] [--screenshot FRAME:FILE.png ...]
//                    [--screenshots-every K --out DIR] [--wav FILE] [--no-pacing]
//
// Without --game and --prg it runs the whole program, browser included (see
// usage()).
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/buttons.h"
#include "common/machine_values.h"
#include "common/memory.h"
#include "common/paths.h"
#include "frontend/png_write.h"
#include "machine/frame_loop.h"
#include "machine/game_start.h"
#include "machine/machine.h"
#include "machine/main_cpu.h"
#include "machine/memory.h"
#include "machine/save_state.h"
#ifdef KELVO_SDL
#include "frontend/browser.h"
#include "frontend/text.h"
#include "machine/startup.h"
#endif
#include "memmap/address_map.h"
#include "memmap/input.h"
#include "platform/platform.h"
#include "sound/sound.h"
#include "video/lspc.h"
#include "video/screen.h"
#include "video/video.h"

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
    std::vector<std::pair<long, std::string>> save_states;
    long load_state_frame = 0;
    std::string load_state;
    std::vector<std::pair<long, std::string>> dumps;
};

void usage() {
    std::fprintf(stderr,
                 "usage: kelvo2x-headless --home DIR [--game PATH | --prg FILE] [--frames N]\n"
                 "         [--buttons FILE] [--screenshot FRAME:FILE.png ...]\n"
                 "         [--screenshots-every K --out DIR] [--wav FILE] [--no-pacing]\n"
                 "         [--save-state FRAME:FILE ...] [--load-state [FRAME:]FILE]\n"
                 "         [--dump FRAME:FILE ...]\n"
                 "  --save-state writes the machine's state after that frame; --load-state\n"
                 "               replaces the machine's state with a saved one after that\n"
                 "               frame (without FRAME: before frame 0)\n"
                 "  --dump       writes after that frame the 68000's RAM at 0x100000-0x10FFFF\n"
                 "               (64 KiB in the 68000's byte order), then video RAM (65536\n"
                 "               big-endian words)\n"
                 "  --game PATH  start that game (folder, zip, ISO or CUE sheet) with run mode 3\n"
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

// The button named, or 0 when no button has that name.
uint32_t button_bit(const std::string& name) {
    for (int i = 0; i < HANDHELD_BUTTON_COUNT; ++i)
        if (name == handheld_button_names[i]) return 1u << i;
    return 0;
}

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
            const uint32_t bit = button_bit(name);
            if (!bit) {
                std::fprintf(stderr, "kelvo2x-headless: %s:%d: unknown button '%s'\n", path.c_str(),
                             number, name.c_str());
                return false;
            }
            word |= bit;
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

// A WAV file of 16-bit stereo at the output rate: every frame the sound ring
// receives, in emulated time, so the same run gives the same file.
struct WavWriter {
    static constexpr uint32_t MAX_DATA_BYTES = 0xFFFFFFFFu - 36;  // what the header can count
    FILE* f = nullptr;
    std::string path;
    uint32_t data_bytes = 0;
    bool failed = false;
    bool full = false;
    bool open(const std::string& file) {
        path = file;
        f = std::fopen(path.c_str(), "wb");
        if (!f) return false;
        const uint8_t header[44] = {};  // written at the end, when the size is known
        failed = std::fwrite(header, 1, sizeof header, f) != sizeof header;
        return true;
    }
    static void sink(const int16_t* frames, int n, void* user) {
        static_cast<WavWriter*>(user)->append(frames, n);
    }
    void append(const int16_t* frames, int n) {
        if (!f || failed || full || n <= 0) return;
        uint32_t bytes = static_cast<uint32_t>(n) * 4;
        if (bytes > MAX_DATA_BYTES - data_bytes) {
            std::fprintf(stderr,
                         "kelvo2x-headless: %s is full; the rest of the sound is left out\n",
                         path.c_str());
            full = true;
            bytes = (MAX_DATA_BYTES - data_bytes) / 4 * 4;
        }
        // Little-endian samples, whatever the host.
        std::array<uint8_t, 4 * 512> out;
        for (uint32_t done = 0; done < bytes;) {
            const uint32_t chunk = std::min<uint32_t>(bytes - done, out.size());
            for (uint32_t i = 0; i < chunk / 2; ++i) {
                const auto v = static_cast<uint16_t>(frames[done / 2 + i]);
                out[2 * i] = static_cast<uint8_t>(v);
                out[2 * i + 1] = static_cast<uint8_t>(v >> 8);
            }
            if (std::fwrite(out.data(), 1, chunk, f) != chunk) {
                failed = true;
                return;
            }
            done += chunk;
        }
        data_bytes += bytes;
    }
    // 0 when the file could not be written whole.
    int close() {
        if (!f) return 1;
        std::array<uint8_t, 44> h{};
        auto put = [&](size_t at, uint32_t v, int width) {
            for (int i = 0; i < width; ++i) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        std::memcpy(&h[0], "RIFF", 4);
        put(4, 36 + data_bytes, 4);
        std::memcpy(&h[8], "WAVEfmt ", 8);
        put(16, 16, 4);
        put(20, 1, 2);  // PCM
        put(22, 2, 2);  // stereo
        put(24, OUTPUT_RATE, 4);
        put(28, OUTPUT_RATE * 4, 4);
        put(32, 4, 2);
        put(34, 16, 2);
        std::memcpy(&h[36], "data", 4);
        put(40, data_bytes, 4);
        if (std::fseek(f, 0, SEEK_SET) != 0 || std::fwrite(h.data(), 1, h.size(), f) != h.size())
            failed = true;
        if (std::fclose(f) != 0) failed = true;
        f = nullptr;
        if (failed) std::fprintf(stderr, "kelvo2x-headless: cannot write %s\n", path.c_str());
        return failed ? 0 : 1;
    }
};

WavWriter wav;

// The work RAM and video RAM, for tests that look at what a program wrote.
bool write_dump(const std::string& path) {
    std::vector<uint8_t> out;
    out.reserve(0x10000 + 2 * vram.size());
    for (uint32_t a = 0x100000; a < 0x110000; ++a) out.push_back(mem.prg_ram[a ^ 1]);
    for (uint16_t w : vram) {
        out.push_back(static_cast<uint8_t>(w >> 8));
        out.push_back(static_cast<uint8_t>(w));
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && written;
}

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
        static const char* const with_value[] = {
            "--home",       "--game",       "--prg",
            "--frames",     "--buttons",    "--screenshots-every",
            "--out",        "--wav",        "--screenshot",
            "--save-state", "--load-state", "--dump"};
        if (std::find(std::begin(with_value), std::end(with_value), a) == std::end(with_value)) {
            std::fprintf(stderr, "kelvo2x-headless: unknown option %s\n", a.c_str());
            return false;
        }
        if (!(v = value())) {
            std::fprintf(stderr, "kelvo2x-headless: %s needs a value\n", a.c_str());
            return false;
        }
        if (a == "--home")
            o.home = v;
        else if (a == "--game")
            o.game = v;
        else if (a == "--prg")
            o.prg = v;
        else if (a == "--frames")
            o.frames = std::strtol(v, nullptr, 10);
        else if (a == "--buttons")
            o.buttons = v;
        else if (a == "--screenshots-every")
            o.every = std::strtol(v, nullptr, 10);
        else if (a == "--out")
            o.out = v;
        else if (a == "--wav")
            o.wav = v;
        else if (a == "--load-state") {
            // FRAME:FILE when the text before the first colon is a number.
            const std::string s = v;
            const size_t colon = s.find(':');
            const bool framed = colon != std::string::npos && colon > 0 &&
                                s.find_first_not_of("0123456789") == colon;
            o.load_state_frame = framed ? std::strtol(s.substr(0, colon).c_str(), nullptr, 10) : 0;
            o.load_state = framed ? s.substr(colon + 1) : s;
        } else if (a == "--screenshot" || a == "--save-state" || a == "--dump") {
            std::string s = v;
            auto colon = s.find(':');
            if (colon == std::string::npos) {
                std::fprintf(stderr, "kelvo2x-headless: %s takes FRAME:FILE\n", a.c_str());
                return false;
            }
            (a == "--screenshot" ? o.screenshots
             : a == "--dump"     ? o.dumps
                                 : o.save_states)
                .emplace_back(std::strtol(s.substr(0, colon).c_str(), nullptr, 10),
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

#ifndef KELVO_SDL
// Start-up without a display library: the machine, the BIOS and the plain screen.
int prepare_without_display() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    char cwd[1024];
    if (!getcwd(cwd, sizeof cwd)) return 0;
    home_dir = std::string(cwd) + "/";
    save_dir = home_dir + "save/";
    roms_dir = home_dir + "roms/";
    machine_power_on();
    if (!memory_init()) {
        std::printf("Fatal Error: Could not load KELVO.BIN\n");
        return 0;
    }
    video_init();
    input_clear();
    button_map_default();
    return 1;
}
#endif

std::string absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

[[maybe_unused]] bool prepared = false;  // the exit handler is due at the end

int run(int argc, char** argv) {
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
    o.load_state = absolute(o.load_state);
    for (auto& s : o.screenshots) s.second = absolute(s.second);
    for (auto& s : o.save_states) s.second = absolute(s.second);
    for (auto& s : o.dumps) s.second = absolute(s.second);

    if (chdir(o.home.c_str()) != 0) {
        std::fprintf(stderr, "kelvo2x-headless: cannot enter %s\n", o.home.c_str());
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // A driver given by the caller is kept, so that a missing device can be tried.
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    if (!o.buttons.empty()) {
        if (!read_button_script(o.buttons)) return 2;
    }
    platform_set_button_source(scripted_buttons);

    if (o.game.empty() && o.prg.empty()) {
#ifndef KELVO_SDL
        std::fprintf(stderr, "kelvo2x-headless: this build has no browser; give --game or --prg\n");
        return 2;
#else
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
#endif
    }
#ifdef KELVO_SDL
    // Nobody can confirm the message of a failed start-up: it ends the run.
    message_screen_waits = false;
    prepared = true;  // a refused BIOS ends through the exit handler too
    if (!startup_prepare()) return 1;
    if (o.game.empty() && o.prg.empty()) return startup_run();
#else
    if (!prepare_without_display()) return 1;
#endif

    run_mode = 3;
    if (!o.prg.empty()) {
        if (!load_prg(o.prg)) return 1;
    } else {
        std::snprintf(game_path, sizeof game_path, "%s", o.game.c_str());
#ifdef KELVO_SDL
        const int started = startup_start_game();
#else
        const int started = game_start();
#endif
        if (!started) {
            std::fprintf(stderr, "kelvo2x-headless: %s\n", game_start_problem);
            return 1;
        }
    }

    if (!o.wav.empty()) {
        if (!wav.open(o.wav)) {
            std::fprintf(stderr, "kelvo2x-headless: cannot write %s\n", o.wav.c_str());
            return 1;
        }
        sound_set_capture(WavWriter::sink, &wav);
        // A game's own exit request ends the process inside a frame: the file
        // is finished all the same.
        std::atexit([] { wav.close(); });
    }

    auto shoot = [&](const std::string& path) {
        const int written = write_surface_png(video_screen, path);
        if (!written) std::fprintf(stderr, "kelvo2x-headless: cannot write %s\n", path.c_str());
    };

    // A program that ends before its first frame has shown nothing: that is
    // a failed run, whatever the program meant.
    before_software_exit = [] {
        if (current_frame > 0) return;
        std::printf("kelvo2x-headless: the program exited before its first frame was drawn\n");
        std::exit(1);
    };

    if (frame_loop_begin()) {
        if (!o.load_state.empty() && o.load_state_frame == 0 && !save_state_read(o.load_state))
            return 1;
        const uint32_t start = platform_micros();
        for (current_frame = 0; current_frame < o.frames;) {
            frame_step();
            if (o.pacing) frame_pacing();
            ++current_frame;
            for (auto& s : o.screenshots)
                if (s.first == current_frame) shoot(s.second);
            for (auto& s : o.save_states)
                if (s.first == current_frame && !save_state_write(s.second)) return 1;
            for (auto& s : o.dumps)
                if (s.first == current_frame && !write_dump(s.second)) {
                    std::fprintf(stderr, "kelvo2x-headless: cannot write %s\n", s.second.c_str());
                    return 1;
                }
            if (!o.load_state.empty() && o.load_state_frame == current_frame &&
                !save_state_read(o.load_state))
                return 1;
            if (o.every > 0 && current_frame % o.every == 0) {
                char name[64];
                std::snprintf(name, sizeof name, "/frame-%06ld.png", current_frame);
                shoot(o.out + name);
            }
            if (!machine_running) break;
        }
        const uint32_t ms = (platform_micros() - start) / 1000;
        std::fprintf(stderr, "kelvo2x-headless: %ld frames in %u ms (%.1f frames per second)\n",
                     current_frame, ms, ms ? current_frame * 1000.0 / ms : 0.0);
    }
    sound_set_capture(nullptr, nullptr);
    return wav.close() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const int status = run(argc, argv);
#ifdef KELVO_SDL
    // Every way out of a prepared run comes back here: the card is written.
    if (prepared) exit_handler();
#endif
    return status;
}
