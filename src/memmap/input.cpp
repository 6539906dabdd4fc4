#include "memmap/input.h"

#include "common/buttons.h"
#include "common/machine_values.h"
#include "platform/platform.h"
#include "sound/sound.h"

std::array<int8_t, 19> button_map{};
uint32_t user_commands = 0;

namespace {

constexpr std::array<int8_t, 19> default_map{
    0,   // up
    -1,  // up-left
    2,   // left
    -1,  // down-left
    1,   // down
    -1,  // down-right
    3,   // right
    -1,  // up-right
    8,   // Start
    9,   // Select
    -1,  // L
    -1,  // R
    6,   // A -> C
    5,   // B -> B
    4,   // X -> A
    7,   // Y -> D
    -1,  // volume up
    -1,  // volume down
    -1,  // stick press
};

}  // namespace

uint32_t read_buttons(int player) {
    if (player != 0) return 0;
    uint32_t b = 0;
    if (platform_buttons_read(&b) != 4) b = 0;
    uint32_t changed = b ^ input.last_raw_buttons;
    input.last_raw_buttons = b;

    // The stick's diagonal contacts: dropped beside a plain direction, else
    // folded into the two directions they stand for.
    if (b & (BUTTON_UP | BUTTON_LEFT | BUTTON_DOWN | BUTTON_RIGHT))
        b &= ~(BUTTON_UP_LEFT | BUTTON_DOWN_LEFT | BUTTON_DOWN_RIGHT | BUTTON_UP_RIGHT);
    if (b & BUTTON_UP_LEFT) b |= BUTTON_UP | BUTTON_LEFT;
    if (b & BUTTON_UP_RIGHT) b |= BUTTON_UP | BUTTON_RIGHT;
    if (b & BUTTON_DOWN_LEFT) b |= BUTTON_DOWN | BUTTON_LEFT;
    if (b & BUTTON_DOWN_RIGHT) b |= BUTTON_DOWN | BUTTON_RIGHT;

    constexpr uint32_t LR = BUTTON_L | BUTTON_R;
    if ((b & BUTTON_SELECT) && ((b & BUTTON_START) || (b & LR) == LR)) {
        machine_running = 0;  // the frame loop ends at the end of this frame
        b &= ~(BUTTON_START | BUTTON_SELECT | LR);
    }

    user_commands |= platform_take_commands();
    if (b & BUTTON_SELECT) {
        // Select with a new press of X, A, Y or B: a command to the program.
        static constexpr std::array<std::pair<uint32_t, uint32_t>, 4> combos{{
            {BUTTON_X, COMMAND_SAVE_STATE},
            {BUTTON_A, COMMAND_NEXT_SLOT},
            {BUTTON_Y, COMMAND_LOAD_STATE},
            {BUTTON_B, COMMAND_BROWSER},
        }};
        for (const auto& [button, command] : combos)
            if (b & changed & button) user_commands |= command;
    }
    if (!(b & BUTTON_SELECT)) {
        if (b & changed & BUTTON_VOL_UP) {
            int32_t v = get_volume();
            set_volume(v > 29 ? v + 5 : v + 2);
        }
        if (b & changed & BUTTON_VOL_DOWN) {
            int32_t v = get_volume();
            set_volume(v > 30 ? v - 5 : v - 2);
        }
    }

    uint32_t result = 0;
    for (int i = 0; i < HANDHELD_BUTTON_COUNT; ++i)
        if (button_map[i] >= 0 && (b & (1u << i))) result |= 1u << button_map[i];
    return result;
}

void poll_controllers() {
    input.p1 = 0xFF;
    input.p2 = 0xFF;
    input.system = 0x0F;
    uint32_t m = read_buttons(0);
    input.p1 = static_cast<uint8_t>(~(m & 0xFF));
    if (m & PAD_START) input.system &= ~0x01;
    if (m & PAD_SELECT) input.system &= ~0x02;
    m = read_buttons(1);
    input.p2 = static_cast<uint8_t>(~(m & 0xFF));
}

void input_reset() {
    input.p1 = 0xFF;
    input.p2 = 0xFF;
    input.system = 0x0F;
    button_map_default();
}

void input_clear() {
    input.p1 = 0xFF;
    input.p2 = 0xFF;
    input.system = 0xFF;
}

void button_map_default() {
    button_map = default_map;
}
