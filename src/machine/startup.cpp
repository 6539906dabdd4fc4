#include "machine/startup.h"

#include <SDL/SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "cdrom/source.h"
#include "common/quit_signal.h"
#include "machine/config.h"
#include "machine/frame_loop.h"
#include "machine/game_start.h"
#include "machine/machine.h"
#include "machine/main_cpu.h"
#include "common/machine_values.h"
#include "machine/memory.h"
#include "memmap/input.h"
#include "frontend/browser.h"
#include "frontend/text.h"
#include "platform/platform.h"
#include "sound/cdda.h"
#include "sound/sound.h"
#include "video/loading.h"
#include "video/video.h"


namespace {

constexpr size_t HOME_DIR_MAX = 1023;  // characters, before the trailing "/"
constexpr size_t ROMS_DIR_MAX = 255;

#ifdef KELVO_PLATFORM_gp2x
constexpr Uint32 VIDEO_FLAGS = SDL_SWSURFACE | SDL_FULLSCREEN;
#else
// On a desktop the same mode opens as a window.
constexpr Uint32 VIDEO_FLAGS = SDL_SWSURFACE;
#endif

bool exit_done = false;

// Builds home_dir and the paths below it. 0 when the working directory does
// not fit the paths the program keeps.
int build_paths() {
    char cwd[HOME_DIR_MAX + 1];
    if (!getcwd(cwd, sizeof cwd)) {
        std::printf("Fatal Error: the working folder's path is longer than %zu characters.\n",
                    HOME_DIR_MAX);
        return 0;
    }
    home_dir = std::string(cwd);
    if (home_dir.empty() || home_dir.back() != '/') home_dir += "/";
    save_dir = home_dir + "save/";
    roms_dir = home_dir + "roms/";
    if (roms_dir.size() > ROMS_DIR_MAX) {
        std::printf("Fatal Error: the working folder's path is longer than %zu characters.\n",
                    ROMS_DIR_MAX - 6);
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

}  // namespace

int startup_prepare() {
    // Every progress line reaches a log or a pipe at once.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::atexit(exit_handler);
    quit_signals_install();

    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_NOPARACHUTE) < 0) {
        std::printf("Could not initialize SDL: %s.\n", SDL_GetError());
        std::exit(-1);
    }
    SDL_ShowCursor(SDL_DISABLE);
    screen = SDL_SetVideoMode(320, 240, 16, VIDEO_FLAGS);
    if (!screen) {
        std::fprintf(stderr, "Could not set video mode: %s\n", SDL_GetError());
        std::exit(-1);
    }
    SDL_ShowCursor(SDL_DISABLE);
    SDL_WM_SetCaption("Kelvo/2X", "Kelvo/2X");

    if (platform_buttons_open() < 0) {
        std::fprintf(stderr, "Couldn't open /dev/GPIO device.\n");
        std::exit(1);
    }

    if (!build_paths()) std::exit(1);
    machine_power_on();

    set_volume(50);
    skin_index = config_read(config_path);
    show_loading_screen();

    std::printf("Kelvo/2X\n");
    std::printf("Compiled on: Jul  6 2008 16:06:22\n");
    std::printf("NEOGEO: Allocating memory...\n");

    if (!memory_init()) {
        std::printf("Fatal Error: Could not load KELVO.BIN\n");
        message_screen("Fatal Error: Could not load KELVO.BIN\n");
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

int startup() {
    if (!startup_prepare()) return 0;
    return startup_run();
}

int startup_run() {
    const int chosen = file_browser(home_dir, roms_dir, game_path, skin_index);
    if (chosen == 0) return 0;  // the user left: the setting is not written
    run_mode = chosen;
    if (startup_start_game()) frame_loop();
    return 0;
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
    SDL_Quit();
    platform_menu_handover();
}
