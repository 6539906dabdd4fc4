// Buttons, as the handheld's button device reports them and as the console's
// controller sees them once the button map has been applied.
#pragma once
#include <array>
#include <cstdint>

// The handheld's 32-bit button word: bit n set while button n is pressed. The
// stick reports its diagonals as contacts of their own.
enum HandheldButton : uint32_t {
    BUTTON_UP = 1u << 0,
    BUTTON_UP_LEFT = 1u << 1,
    BUTTON_LEFT = 1u << 2,
    BUTTON_DOWN_LEFT = 1u << 3,
    BUTTON_DOWN = 1u << 4,
    BUTTON_DOWN_RIGHT = 1u << 5,
    BUTTON_RIGHT = 1u << 6,
    BUTTON_UP_RIGHT = 1u << 7,
    BUTTON_START = 1u << 8,
    BUTTON_SELECT = 1u << 9,
    BUTTON_L = 1u << 10,
    BUTTON_R = 1u << 11,
    BUTTON_A = 1u << 12,
    BUTTON_B = 1u << 13,
    BUTTON_X = 1u << 14,
    BUTTON_Y = 1u << 15,
    BUTTON_VOL_UP = 1u << 16,
    BUTTON_VOL_DOWN = 1u << 17,
    BUTTON_STICK_PUSH = 1u << 18,
};
constexpr int HANDHELD_BUTTON_COUNT = 19;

// The names tools and scripts use for the handheld's buttons, in bit order.
inline constexpr std::array<const char*, HANDHELD_BUTTON_COUNT> handheld_button_names{
    "up",       "up-left", "left",   "down-left", "down", "down-right", "right",
    "up-right", "start",   "select", "l",         "r",    "a",          "b",
    "x",        "y",       "vol+",   "vol-",      "push"};

// A player's controller word (what read_buttons returns): 1 = pressed. The low
// byte is the controller port's byte, inverted.
enum PadButton : uint32_t {
    PAD_UP = 1u << 0,
    PAD_DOWN = 1u << 1,
    PAD_LEFT = 1u << 2,
    PAD_RIGHT = 1u << 3,
    PAD_A = 1u << 4,
    PAD_B = 1u << 5,
    PAD_C = 1u << 6,
    PAD_D = 1u << 7,
    PAD_START = 1u << 8,
    PAD_SELECT = 1u << 9,
};

// What the user asks of the program rather than of the game: on a desktop
// from keys of their own, on the handheld from Select held with another
// button (a combination the quit combinations do not use).
enum UserCommand : uint32_t {
    COMMAND_SAVE_STATE = 1u << 0,    // F2; Select + X
    COMMAND_NEXT_SLOT = 1u << 1,     // F3; Select + A
    COMMAND_LOAD_STATE = 1u << 2,    // F4; Select + Y
    COMMAND_BROWSER = 1u << 3,       // F10; Select + B: back to the file browser
    COMMAND_PAUSE = 1u << 4,         // P
    COMMAND_SCREENSHOT = 1u << 5,    // F12
    COMMAND_FULLSCREEN = 1u << 6,    // F11 or Alt+Return
    // The desktop's keys in a menu (the file browser), where Return and
    // Escape are not the handheld's Start and Select + Start.
    COMMAND_MENU_OPEN = 1u << 7,   // Return
    COMMAND_MENU_QUIT = 1u << 8,   // Escape
    COMMAND_PAGE_UP = 1u << 9,     // Page Up
    COMMAND_PAGE_DOWN = 1u << 10,  // Page Down
    COMMAND_HOME = 1u << 11,       // Home
    COMMAND_END = 1u << 12,        // End
};
