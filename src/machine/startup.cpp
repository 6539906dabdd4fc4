#include "machine/startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "cdrom/source.h"
#include "common/buttons.h"
#include "common/machine_values.h"
#include "common/quit_signal.h"
#include "frontend/browser.h"
#include "frontend/notes.h"
#include "frontend/png_write.h"
#include "frontend/text.h"
#include "machine/config.h"
#include "machine/frame_loop.h"
#include "machine/game_start.h"
#include "machine/machine.h"
#include "machine/main_cpu.h"
#include "machine/memory.h"
#include "machine/save_state.h"
#include "memmap/input.h"
#include "platform/platform.h"
#include "sound/cdda.h"
#include "sound/sound.h"
#include "video/loading.h"
#include "video/screen.h"
#include "video/video.h"

namespace {

constexpr size_t HOME_DIR_MAX = 1023;  // characters, before the trailing "/"
constexpr size_t ROMS_DIR_MAX = 255;

bool exit_done = false;

// Builds home_dir and the paths below it. 0 when the working directory does
// not fit the paths the program keeps.
int build_paths() {
    char cwd[HOME_DIR_MAX + 1];
    if (!getcwd(cwd, sizeof cwd)) {
        std::printf("Fatal Error: the working folder's path is longer than %u characters.\n",
                    static_cast<unsigned>(HOME_DIR_MAX));
        return 0;
    }
    home_dir = std::string(cwd);
    if (home_dir.empty() || home_dir.back() != '/') home_dir += "/";
    save_dir = home_dir + "save/";
    roms_dir = home_dir + "roms/";
    if (roms_dir.size() > ROMS_DIR_MAX) {
        std::printf("Fatal Error: the working folder's path is longer than %u characters.\n",
                    static_cast<unsigned>(ROMS_DIR_MAX - 6));
        return 0;
    }
    config_path = save_dir + "kelvogp2x.cfg";
    if (mkdir(save_dir.c_str(), 0777) == 0) {
        if (chown(save_dir.c_str(), getuid(), getgid()) != 0) {
            // The folder is ours already when we made it; nothing to do.
        }
    }
    return 1;
}

// Why the BIOS could not be used, where it was looked for and how to go on,
// on standard output and on the screen, in lines short enough for it.
void report_bios_refusal() {
    const std::string path = home_dir + "kelvo.bin";
    std::string text = "Fatal Error: Could not load KELVO.BIN\n";
    text += "Looked for: kelvo.bin in\n";
    for (size_t at = 0; at < home_dir.size(); at += 50)
        text += "  " + home_dir.substr(at, 50) + "\n";
    text += "Refused: " + bios_refusal + "\n";
    if (bios_refusal.rfind("it is missing", 0) == 0)
        text += "Put the console's BIOS image there.\n";
    else
        text +=
            "Replace it with the console's BIOS image,\nor remove it to use the built-in BIOS.\n";
    text += "Press any key to quit.\n";
    std::printf("%s", text.c_str());
    message_screen(text);
}

}  // namespace

int startup_prepare(int display_scale) {
    // Every progress line reaches a log or a pipe at once.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (const char* problem = platform_display_problem()) {
        std::fprintf(stderr, "kelvo2x: %s\n", problem);
        return 0;
    }
    quit_signals_install();

    if (!screen_open(display_scale)) {
        const char* problem = platform_display_problem();
        std::fprintf(stderr, "kelvo2x: %s\n", problem ? problem : "could not open the display");
        return 0;
    }
    platform_set_overlay(notes_draw);

    if (platform_buttons_open() < 0) {
        std::fprintf(stderr, "Couldn't open /dev/GPIO device.\n");
        return 0;
    }

    if (!build_paths()) return 0;
    machine_power_on();

    set_volume(50);
    skin_index = config_read(config_path);
    show_loading_screen();

    std::printf("Kelvo/2X %s\n", kelvo_version_text());
    std::printf("NEOGEO: Allocating memory...\n");

    if (!memory_init()) {
        report_bios_refusal();
        return 0;
    }

    sound_ok = sound_start();
    video_init();
    input_clear();
    std::printf("System initialized%s.\n", sound_ok ? "" : "(Sound disable)");
    button_map_default();
    return 1;
}

int startup_start_game() {
    config_write(config_path, skin_index);  // a failure is ignored
    show_loading_screen();
    return game_start();
}

namespace {

// A game named on the command line, as the browser would have handed it over:
// the game names the archive, the image or the folder (with its "/"), and the
// folder is the one the browser would have shown (CD audio looks there).
struct ChosenGame {
    std::string game, folder;
};
bool choose_game(const std::string& path, ChosenGame& out) {
    char real[PATH_MAX];
    if (!realpath(path.c_str(), real)) return false;
    out.game = real;
    struct stat st;
    if (stat(real, &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) {
        out.game += "/";
        out.folder = out.game;
    } else {
        out.folder = out.game.substr(0, out.game.rfind('/') + 1);
    }
    return out.game.size() < GAME_PATH_SIZE;
}

}  // namespace

namespace {

bool back_to_browser = false;
int screenshot_count = 0;

// The screen as a PNG picture in "screenshots/", named after the game and a
// running number.
void take_screenshot() {
    const std::string dir = home_dir + "screenshots/";
    mkdir(dir.c_str(), 0777);
    std::string path;
    for (;;) {
        char name[64];
        std::snprintf(name, sizeof name, "%s-%04d.png", game_name[0] ? game_name : "kelvo",
                      ++screenshot_count);
        path = dir + name;
        if (access(path.c_str(), F_OK) != 0) break;  // an earlier picture is kept
    }
    if (write_surface_png(video_screen, path)) {
        std::printf("Screenshot: %s\n", path.c_str());
        message_show("Screenshot saved");
    } else {
        std::printf("Screenshot: cannot write %s\n", path.c_str());
        message_show("Screenshot not saved");
    }
}

void show_message(const char* format, int slot) {
    char text[64];
    std::snprintf(text, sizeof text, format, slot);
    message_show(text);
}

// The program's own commands, after each frame.
void after_frame() {
    fast_forward = platform_fast_forward_held();
    const uint32_t c = user_commands;
    user_commands = 0;
    if (c & COMMAND_PAUSE) frame_paused = !frame_paused;
    if (c & COMMAND_NEXT_SLOT) {
        save_state_slot = (save_state_slot + 1) % SAVE_STATE_SLOTS;
        std::printf("Save state: slot %d\n", save_state_slot);
        show_message("Slot %d", save_state_slot);
    }
    if (c & COMMAND_SAVE_STATE)
        show_message(save_state_write(save_state_path(save_state_slot)) ? "Saved to slot %d"
                                                                        : "Slot %d: not saved",
                     save_state_slot);
    if (c & COMMAND_LOAD_STATE) {
        const std::string path = save_state_path(save_state_slot);
        const bool empty = access(path.c_str(), F_OK) != 0;
        show_message(save_state_read(path) ? "Loaded slot %d"
                     : empty               ? "Slot %d is empty"
                                           : "Slot %d could not be loaded",
                     save_state_slot);
    }
    if (c & COMMAND_SCREENSHOT) take_screenshot();
    if (c & COMMAND_FULLSCREEN) platform_display_toggle_fullscreen();
    // While paused no frame is presented: the overlay's changes and a new
    // window are shown here.
    const bool changed = notes_frame(frame_paused, fast_forward, get_volume()) || c;
    if (frame_paused && changed) platform_display_present();
    if (c & COMMAND_BROWSER) {
        back_to_browser = true;
        machine_running = 0;
    }
}

// Between two games: the card is written, the machine returns to power-on and
// reads the BIOS and the card again, so the next game starts as on a fresh start.
int next_game() {
    sound_mute(1);
    cdda_stop();
    source_close();
    memory_shutdown();
    machine_power_on();
    if (!memory_init()) {
        report_bios_refusal();
        return 0;
    }
    input_clear();
    button_map_default();
    return 1;
}

}  // namespace

int startup(const StartOptions& options) {
    ChosenGame given;
    if (!options.game.empty() && !choose_game(options.game, given)) {
        std::printf("Cannot open the game %s\n", options.game.c_str());
        return 1;
    }
    // Every way out comes back here: the exit handler writes the card.
    int status = 1;
    if (startup_prepare(options.scale))
        status = startup_run(given.game, given.folder, options.run_mode);
    else if (quit_if_signalled())
        status = 0;  // asked to end while it waited on its message: a plain end
    exit_handler();
    return status;
}

namespace {
// The skin picked in the browser is remembered at once (the setting is
// replaced atomically); a failure is ignored as at a game's start.
void remember_skin(int skin) {
    skin_index = skin;
    config_write(config_path, skin);
}
}  // namespace

int startup_run(const std::string& game, const std::string& folder, int mode) {
    browser_skin_chosen = remember_skin;
    bool first = true;
    for (;;) {
        int chosen = mode;
        const bool given = first && !game.empty();
        if (!given) {
            chosen = file_browser(home_dir, roms_dir, game_path, skin_index);
            if (chosen == 0) return 0;  // the user left: the setting is not written
        } else {
            std::snprintf(game_path, sizeof game_path, "%s", game.c_str());
            roms_dir = folder;
        }
        first = false;
        run_mode = chosen;
        notes_clear();
        back_to_browser = false;
        const bool started = startup_start_game();
        if (started) {
            frame_loop(after_frame);
            if (!back_to_browser || quit_if_signalled()) return 0;
        } else {
            // A game that cannot start ends only a start from the command line
            // (with a status that says so); from the browser the user reads why
            // and chooses again.
            if (given) {
                std::fprintf(stderr, "kelvo2x: %s\n", game_start_problem);
                return 1;
            }
            // The name on a line of its own: the reason then fits the screen.
            std::string shown = game_start_problem;
            const size_t colon = shown.find(": ");
            if (colon != std::string::npos) shown.replace(colon, 2, ":\n");
            message_screen(shown + "\n\nPress a key to go back to the file browser.");
            if (quit_if_signalled()) return 0;
        }
        if (!next_game()) return 1;
    }
}

void exit_handler() {
    if (exit_done) return;
    exit_done = true;
    sound_mute(1);
    cdda_close();
    sound_stop();
    source_close();
    video_shutdown();
    main_cpu_flush_errors();
    memory_shutdown();
    std::printf("NEOGEO: System Shutdown.\n");
    std::fflush(stdout);
    loading_shutdown();
    platform_menu_handover();
}
