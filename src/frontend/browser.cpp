#include "frontend/browser.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/buttons.h"
#include "common/helpers.h"
#include "common/machine_values.h"
#include "common/quit_signal.h"
#include "common/version.h"
#include "frontend/cpu_clock.h"
#include "frontend/text.h"
#include "memmap/input.h"
#include "platform/platform.h"
#include "video/screen.h"
#include "video/skin_picture.h"

namespace {
uint32_t steady_ms() {
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}
}  // namespace

BrowserState browser;
uint32_t (*browser_ticks)() = steady_ms;
void (*browser_skin_chosen)(int skin) = nullptr;

namespace {

constexpr uint16_t WHITE = 0xFFFF;
constexpr uint16_t BLACK = 0x0000;
constexpr uint16_t HIGHLIGHT = 0xFE68;  // the bar under the selected line
// Characters a line shows: names from x = 50, the folder's path from x = 10,
// both up to the text drawer's limit at x = 300.
constexpr size_t NAME_CHARACTERS = 41;
constexpr size_t PATH_CHARACTERS = 48;
constexpr int VISIBLE_LINES = 5;
constexpr uint32_t REPEAT_DELAY_MS = 400;
constexpr uint32_t REPEAT_STEP_MS = 50;
constexpr int RESULT_LEAVE = 99;

// Player 1's controller buttons, as the default button map gives them: the
// handheld's X is A, B is B, A is C, Y is D.
constexpr uint32_t BTN_UP = PAD_UP, BTN_DOWN = PAD_DOWN, BTN_LEFT = PAD_LEFT;
constexpr uint32_t BTN_START_ANY = PAD_RIGHT | PAD_A | PAD_B | PAD_C;
constexpr uint32_t BTN_X = PAD_A, BTN_A = PAD_C, BTN_CLOCK = PAD_D, BTN_LEAVE = PAD_START,
                   BTN_SKIN = PAD_SELECT;

// Byte by byte after turning ASCII letters to lower case.
bool less_nocase(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(ascii_lower(a[i]));
        const auto cb = static_cast<unsigned char>(ascii_lower(b[i]));
        if (ca != cb) return ca < cb;
    }
    return a.size() < b.size();
}

// The text after the last "." of a name; empty when there is no ".".
std::string_view extension(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

// A CUE sheet is the game; the BIN files it names are never listed.
bool is_game_file(std::string_view name) {
    const std::string_view ext = extension(name);
    return equal_nocase(ext, "zip") || equal_nocase(ext, "iso") || equal_nocase(ext, "cue") ||
           equal_nocase(name, "IPL.TXT");
}

void free_icons() {
    browser.game_icon = Picture{};
    browser.zipped_icon = Picture{};
    browser.folder_icon = Picture{};
}

// Neither the asked skin nor skin 0 exists: a black background without icons.
void no_skin() {
    free_icons();
    browser.skin_dir = browser.home_dir;
    browser.skin_number = 0;
}

int default_clock_choice() {
    size_t i = 1;
    while (i < clock_choices.size() && clock_choices[i] != -1 && clock_choices[i] <= 229) ++i;
    if (i >= clock_choices.size() || clock_choices[i] == -1) i = i - 1;  // the last choice
    if (clock_choices[i] > 230) --i;
    return static_cast<int>(i);
}

int clock_count() {
    int n = 0;
    while (n < static_cast<int>(clock_choices.size()) && clock_choices[n] != -1) ++n;
    return n;
}

}  // namespace

int load_skin(int n) {
    browser.skin_dir = browser.home_dir + "skin" + std::to_string(n);
    struct stat st {};
    if (stat(browser.skin_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
    browser.skin_dir += "/";
    if (n == browser.skin_number) return 1;
    browser.skin_number = n;

    Picture picture = skin_picture_load(browser.skin_dir + "filer_kelvo.png");
    if (!picture.width) picture = skin_picture_load(browser.skin_dir + "filer.png");
    // The background is not cleared first: a smaller picture leaves older pixels.
    picture_draw(picture, browser.background, 0, 0, true);
    {
        // The version at the bottom right, as --version says it.
        char version[64];
        std::snprintf(version, sizeof version, "Kelvo/2X %s", kelvo_version_text());
        const int width = 6 * static_cast<int>(std::strlen(version));
        draw_text(browser.background, std::max(100, 318 - width), 226, version, WHITE);
    }

    free_icons();
    browser.game_icon = skin_picture_load(browser.skin_dir + "game.png");
    browser.zipped_icon = skin_picture_load(browser.skin_dir + "zipped.png");
    browser.folder_icon = skin_picture_load(browser.skin_dir + "folder.png");
    browser.redraw = true;
    return 1;
}

void list_directory(const std::string& folder, bool going_up) {
    BrowserState& b = browser;
    if (going_up && !b.root_folder.empty()) {
        // Never above roms/: at it nothing happens, and from a folder outside
        // it (a game started from elsewhere) Left goes to it.
        const std::string& root = b.root_folder;
        std::string at = folder;
        if (at.empty() || at.back() != '/') at += '/';
        if (at == root) return;
        if (at.compare(0, root.size(), root) != 0) {
            list_directory(root, false);
            return;
        }
    }
    b.current_folder = folder;
    if (b.current_folder.empty() || b.current_folder.back() != '/') b.current_folder += '/';

    DIR* dir = going_up ? nullptr : opendir(b.current_folder.c_str());
    std::string previous;
    const bool came_up = dir == nullptr;
    if (!dir) {
        // When no folder opens on the way up, the folder and its list stay as
        // they were, so that the next folder opened is one of the list shown.
        auto keep_listing = [&] {
            if (!b.listed_folder.empty()) b.current_folder = b.listed_folder;
        };
        for (;;) {
            std::string& cur = b.current_folder;
            if (equal_nocase(cur, "/mnt/")) return keep_listing();
            size_t i = cur.size() >= 2 ? cur.size() - 2 : 0;
            while (i > 0 && cur[i] != '/' && cur[i] != '\\') --i;
            if (i == 0) return keep_listing();  // the scan reached the start
            previous = cur.substr(i + 1);
            while (!previous.empty() && (previous.back() == '/' || previous.back() == '\\'))
                previous.pop_back();
            previous += '/';
            std::printf("Filer: Prev Dir: %s\n", previous.c_str());
            cur.resize(i + 1);
            dir = opendir(cur.c_str());
            if (dir) break;
        }
    }

    int n = 0;
    while (n < static_cast<int>(BROWSER_MAX_ENTRIES)) {
        const dirent* e = readdir(dir);
        if (!e) break;
        const std::string_view name = e->d_name;
        if (name.empty() || name[0] == '.') continue;
        struct stat st {};
        if (stat((b.current_folder + e->d_name).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            b.list[n].name = std::string(name) + "/";
            b.list[n].folder = true;
            ++n;
        } else if (is_game_file(name)) {
            b.list[n].name = std::string(name);
            b.list[n].folder = false;
            ++n;
        }
    }
    closedir(dir);
    std::sort(b.list.begin(), b.list.begin() + n, [](const BrowserEntry& x, const BrowserEntry& y) {
        if (x.folder != y.folder) return x.folder;
        return less_nocase(x.name, y.name);
    });
    b.count = n;
    b.redraw = true;
    b.top = 0;
    b.cursor = 0;

    if (came_up && n > 0) {
        for (int i = 0; i < n; ++i) {
            if (!equal_nocase(b.list[i].name, previous)) continue;
            b.cursor = i;
            b.top = i + 3 > n ? n - VISIBLE_LINES : i - 2;
            if (b.top < 0) b.top = 0;
            break;
        }
    }
    b.listed_folder = b.current_folder;
    std::printf("Filer: Get Dir %s(%d).\n", b.current_folder.c_str(), n);
}

int browser_input() {
    BrowserState& s = browser;
    const uint32_t held = read_buttons(0);
    const uint32_t pressed = held & ~s.previous_buttons;
    s.previous_buttons = held;
    // The desktop's own keys; F2 and the like in the browser are not kept for the game.
    const uint32_t commands = user_commands;
    user_commands = 0;

    if (commands & COMMAND_FULLSCREEN) {
        platform_display_toggle_fullscreen();
        s.redraw = true;
    }
    // Escape asks first; the next Escape leaves, any other key takes the question back.
    if (commands & COMMAND_MENU_QUIT) {
        if (s.quit_asked) return RESULT_LEAVE;
        s.quit_asked = true;
        s.redraw = true;
    } else if (s.quit_asked && (pressed || commands)) {
        s.quit_asked = false;
        s.redraw = true;
    }
    if (commands & (COMMAND_PAGE_UP | COMMAND_PAGE_DOWN | COMMAND_HOME | COMMAND_END)) {
        int c = s.cursor;
        if (commands & COMMAND_PAGE_UP) c -= VISIBLE_LINES;
        if (commands & COMMAND_PAGE_DOWN) c += VISIBLE_LINES;
        if (commands & COMMAND_HOME) c = 0;
        if (commands & COMMAND_END) c = s.count - 1;
        c = std::max(0, std::min(c, s.count - 1));
        if (c != s.cursor) {
            s.cursor = c;
            s.redraw = true;
        }
    }

    if ((held & BTN_UP) && s.repeat_direction != -1) {
        s.repeat_direction = -1;
        s.repeat_time = 0;
    } else if ((held & BTN_DOWN) && s.repeat_direction != 1) {
        s.repeat_direction = 1;
        s.repeat_time = 0;
    } else if (!(held & (BTN_UP | BTN_DOWN))) {
        s.repeat_direction = 0;
        s.repeat_time = 0;
    }

    int result = 0;
    if (pressed & BTN_LEFT) {
        s.repeat_direction = 0;
        list_directory(s.current_folder, true);
    } else if (pressed & BTN_CLOCK) {
        if (++s.clock_choice >= clock_count()) s.clock_choice = 0;
        s.redraw = true;
    } else if (((pressed & BTN_START_ANY) || (commands & COMMAND_MENU_OPEN)) && s.count > 0) {
        // With an empty list there is no entry to open or start.
        const BrowserEntry& entry = s.list[s.cursor];
        if (entry.folder) {
            if (s.current_folder.size() + entry.name.size() > BROWSER_FOLDER_MAX) {
                // Deeper than the folder a game is started from may be.
                std::printf("Filer: Folder path too long: %s%s\n", s.current_folder.c_str(),
                            entry.name.c_str());
            } else {
                list_directory(s.current_folder + entry.name, false);
                s.redraw = true;
                s.cursor = 0;
                s.top = 0;
                s.repeat_direction = 0;
            }
        } else {
            // Return alone or Right: with sound; X or A held: the quieter modes.
            result = (held & BTN_X) ? 2 : (held & BTN_A) ? 3 : 1;
        }
    }

    if (held & BTN_LEAVE) result = RESULT_LEAVE;

    if (held & BTN_SKIN) {
        const int before = s.skin_number;
        bool loaded = false;
        for (int n = s.skin_number + 1; n <= 9 && !loaded; ++n) loaded = load_skin(n);
        if (!loaded && !load_skin(0)) no_skin();
        if (s.skin_number != before) s.skin_unsaved = true;
    } else if (s.skin_unsaved) {
        // Remembered once Select is let go: a held Select runs through the
        // skins without writing the setting at every step.
        s.skin_unsaved = false;
        if (browser_skin_chosen) browser_skin_chosen(s.skin_number);
    }

    if (s.repeat_direction != 0) {
        const uint32_t now = browser_ticks();
        if (now > s.repeat_time) {
            const int old = s.cursor;
            if (s.count > 0) {
                s.cursor += s.repeat_direction;
                if (s.cursor >= s.count) s.cursor = 0;
                if (s.cursor < 0) s.cursor = s.count - 1;
            }
            if (s.cursor != old) s.redraw = true;
            s.repeat_time =
                s.repeat_time == 0 ? now + REPEAT_DELAY_MS : s.repeat_time + REPEAT_STEP_MS;
        }
    }
    return result;
}

void draw_browser() {
    BrowserState& s = browser;
    if (s.count > VISIBLE_LINES) {
        if (s.top + 4 < s.cursor) s.top = s.cursor - 4;
        if (s.cursor < s.top) s.top = s.cursor;
    }
    if (!s.background.pixels || !video_screen.pixels) return;
    for (int y = 0; y < 240; ++y)
        std::copy_n(s.background.pixels + y * s.background.pitch, 320,
                    video_screen.pixels + y * video_screen.pitch);
    // The folder shown, from the home folder on; a long path keeps its end.
    std::string_view path = s.current_folder;
    if (!s.home_dir.empty() && path.substr(0, s.home_dir.size()) == s.home_dir)
        path.remove_prefix(s.home_dir.size());
    draw_text(video_screen, 10, 46, text_fit(path, PATH_CHARACTERS, true), WHITE);
    if (s.count == 0) draw_text(video_screen, 50, 78, "(empty folder)", WHITE);
    int i = s.top;
    for (int y = 70; y <= 199 && i < s.count; y += 30, ++i) {
        const BrowserEntry& e = s.list[i];
        if (i == s.cursor) surface_fill(video_screen, 46, y + 6, 260, 16, HIGHLIGHT);
        draw_text(video_screen, 50, y + 8, text_fit(e.name, NAME_CHARACTERS),
                  i == s.cursor ? BLACK : WHITE);
        const Picture* icon = nullptr;
        if (e.folder) {
            icon = &s.folder_icon;
        } else {
            const std::string_view ext = extension(e.name);
            if (equal_nocase(ext, "zip"))
                icon = &s.zipped_icon;
            else if (equal_nocase(ext, "iso") || equal_nocase(ext, "cue") ||
                     equal_nocase(e.name, "IPL.TXT"))
                icon = &s.game_icon;
        }
        if (icon) picture_draw(*icon, video_screen, 20, y, true);
    }
    char line[32];
    std::snprintf(line, sizeof line, "Clock : %d MHz", clock_choices[s.clock_choice]);
    draw_text(video_screen, 6, 226, line, WHITE);
    if (s.quit_asked) {
        surface_fill(video_screen, 0, 222, 320, 18, BLACK);
        draw_text(video_screen, 6, 226, "Press Escape again to quit", WHITE);
    }
    platform_display_present();
}

void browser_open(const std::string& home_dir, const std::string& roms_dir, int skin_index) {
    BrowserState& s = browser;
    s.background_pixels.assign(320 * 240, BLACK);
    s.background = {s.background_pixels.data(), 320, 240, 320};
    s.home_dir = home_dir;
    s.root_folder = home_dir + "roms/";
    s.skin_number = -1;
    s.quit_asked = false;
    if (!load_skin(skin_index) && !load_skin(0)) no_skin();
    if (s.clock_choice == -1) s.clock_choice = default_clock_choice();
    list_directory(roms_dir, false);
    s.cursor = 0;
    s.top = 0;
    s.redraw = true;
}

void browser_close() {
    free_icons();
    browser.background = {};
    browser.background_pixels = {};
}

int file_browser(const std::string& home_dir, std::string& roms_dir,
                 char (&game_path)[GAME_PATH_SIZE], int& skin_index) {
    browser_open(home_dir, roms_dir, skin_index);
    platform_set_menu_keys(1);
    int r = 0;
    for (;;) {
        r = browser_input();
        if (quit_if_signalled()) r = RESULT_LEAVE;  // a signal or the window closed
        if (r != 0) break;
        if (browser.redraw) {
            draw_browser();
            browser.redraw = false;
        }
        usleep(1);
    }
    platform_set_menu_keys(0);
    browser_close();

    if (r == RESULT_LEAVE) {
        game_path[0] = 0;
        return 0;
    }
    surface_fill(video_screen, 0);
    roms_dir = browser.listed_folder;
    // The folder is at most BROWSER_FOLDER_MAX characters and a name at most
    // a file name's 255, so the path always fits.
    std::snprintf(game_path, GAME_PATH_SIZE, "%s%s", roms_dir.c_str(),
                  browser.list[browser.cursor].name.c_str());
    set_cpu_clock(clock_choices[browser.clock_choice]);
    skin_index = browser.skin_number;
    return r;
}
