// The file browser: the user picks a game, the CPU clock and the skin.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/paths.h"
#include "platform/platform.h"
#include "video/skin_picture.h"

constexpr size_t BROWSER_MAX_ENTRIES = 512;
// The longest folder the browser enters: the length of roms_dir, which the
// chosen folder is handed back in.
constexpr size_t BROWSER_FOLDER_MAX = 255;

struct BrowserEntry {
    std::string name;  // a folder's name ends in "/"
    bool folder = false;
};

struct BrowserState {
    std::array<BrowserEntry, BROWSER_MAX_ENTRIES> list;
    int count = 0;
    std::string current_folder;  // always ends in "/"
    std::string listed_folder;   // the folder the list was read from
    // Left climbs no higher than this folder (the home's roms/); empty: no limit.
    std::string root_folder;
    int cursor = 0;
    int top = 0;
    bool redraw = false;
    uint32_t previous_buttons = 0;
    int repeat_direction = 0;  // -1 up, 0 none, +1 down
    uint32_t repeat_time = 0;  // ms; 0: no step made for this press yet
    int skin_number = -1;
    bool skin_unsaved = false;  // another skin picked, not yet handed to browser_skin_chosen
    std::string home_dir;  // base of the skin folders
    std::string skin_dir;
    Picture game_icon;
    Picture zipped_icon;
    Picture folder_icon;
    // The skin's background with the build line, 320x240; the list is drawn
    // over a copy of it.
    std::vector<uint16_t> background_pixels;
    PixelSurface background;
    bool quit_asked = false;  // Escape pressed once: the next Escape leaves
    int clock_choice = -1;  // index into clock_choices, kept for the process's life
};

extern BrowserState browser;
// Called with the skin's number when the user picks another skin (the program
// remembers it at once); nullptr for none.
extern void (*browser_skin_chosen)(int skin);
// The millisecond tick count the key repeat runs on (the monotonic clock's by
// default; the headless runner and tests give their own).
extern uint32_t (*browser_ticks)();

// Returns run_mode (1, 2 or 3) when the user starts an entry, 0 when the user
// leaves. On a start roms_dir becomes the chosen entry's folder, game_path its
// path, skin_index the skin in use, and the CPU clock is set.
int file_browser(const std::string& home_dir, std::string& roms_dir,
                 char (&game_path)[GAME_PATH_SIZE], int& skin_index);

// The steps of file_browser, for tests: the surfaces, the skin, the clock
// choice and the first listing; and their release.
void browser_open(const std::string& home_dir, const std::string& roms_dir, int skin_index);
void browser_close();

void list_directory(const std::string& folder, bool going_up);
// One poll of the buttons: 0 to go on, 1-3 a start with that run mode, 99 leave.
int browser_input();
void draw_browser();
int load_skin(int n);
