// Host stand-ins for the handheld's devices, on SDL 1.2.
#include <SDL/SDL.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "common/buttons.h"
#include "platform/platform.h"

namespace {

std::function<uint32_t()> button_source;
bool buttons_opened = false;

// The default keys: arrows = stick, Z = A, X = B, A = X, S = Y, Return = Start,
// Right Shift or Backspace = Select, Q = L, W = R, + and - = volume,
// Escape = Select+Start.
uint32_t key_buttons(SDLKey k) {
    switch (k) {
        case SDLK_UP:
            return BUTTON_UP;
        case SDLK_DOWN:
            return BUTTON_DOWN;
        case SDLK_LEFT:
            return BUTTON_LEFT;
        case SDLK_RIGHT:
            return BUTTON_RIGHT;
        case SDLK_z:
            return BUTTON_A;
        case SDLK_x:
            return BUTTON_B;
        case SDLK_a:
            return BUTTON_X;
        case SDLK_s:
            return BUTTON_Y;
        case SDLK_RETURN:
            return BUTTON_START;
        case SDLK_RSHIFT:
        case SDLK_BACKSPACE:
            return BUTTON_SELECT;
        case SDLK_q:
            return BUTTON_L;
        case SDLK_w:
            return BUTTON_R;
        case SDLK_PLUS:
        case SDLK_KP_PLUS:
        case SDLK_EQUALS:
            return BUTTON_VOL_UP;
        case SDLK_MINUS:
        case SDLK_KP_MINUS:
            return BUTTON_VOL_DOWN;
        case SDLK_ESCAPE:
            return BUTTON_SELECT | BUTTON_START;
        default:
            return 0;
    }
}

// The desktop's own keys: F2 save state, F3 next slot, F4 load state, F10 back
// to the browser, F11 fullscreen, F12 screenshot, P pause (Tab fast-forward is
// read as held).
uint32_t key_commands(SDLKey k) {
    switch (k) {
        case SDLK_F2:
            return COMMAND_SAVE_STATE;
        case SDLK_F3:
            return COMMAND_NEXT_SLOT;
        case SDLK_F4:
            return COMMAND_LOAD_STATE;
        case SDLK_F10:
            return COMMAND_BROWSER;
        case SDLK_F11:
            return COMMAND_FULLSCREEN;
        case SDLK_F12:
            return COMMAND_SCREENSHOT;
        case SDLK_p:
            return COMMAND_PAUSE;
        default:
            return 0;
    }
}

uint32_t pending_commands = 0;

uint32_t keyboard_word() {
    int count = 0;
    const Uint8* keys = SDL_GetKeyState(&count);
    if (!keys) return 0;
    uint32_t w = 0;
    for (int k = 0; k < count; ++k)
        if (keys[k]) w |= key_buttons(static_cast<SDLKey>(k));
    return w;
}

// First joystick: hat or the first two axes for the stick; buttons 0-11 in
// the handheld's order of A, B, X, Y, L, R, Select, Start.
uint32_t joystick_word() {
    static SDL_Joystick* stick = nullptr;
    if (!stick) {
        if (!SDL_WasInit(SDL_INIT_JOYSTICK) || SDL_NumJoysticks() < 1) return 0;
        stick = SDL_JoystickOpen(0);
        if (!stick) return 0;
    }
    SDL_JoystickUpdate();
    uint32_t w = 0;
    int x = SDL_JoystickNumAxes(stick) > 0 ? SDL_JoystickGetAxis(stick, 0) : 0;
    int y = SDL_JoystickNumAxes(stick) > 1 ? SDL_JoystickGetAxis(stick, 1) : 0;
    if (x < -3000) w |= BUTTON_LEFT;
    if (x > 2999) w |= BUTTON_RIGHT;
    if (y < -3000) w |= BUTTON_UP;
    if (y > 2999) w |= BUTTON_DOWN;
    static constexpr std::array<uint32_t, 8> buttons{
        BUTTON_A, BUTTON_B, BUTTON_X, BUTTON_Y, BUTTON_L, BUTTON_R, BUTTON_SELECT, BUTTON_START};
    int n = std::min<int>(SDL_JoystickNumButtons(stick), buttons.size());
    for (int i = 0; i < n; ++i)
        if (SDL_JoystickGetButton(stick, i)) w |= buttons[i];
    return w;
}

// Sound: SDL pulls from a two-fragment queue; the writer blocks until a
// fragment is free, as the handheld's device does.
struct HostSound {
    std::mutex lock;
    std::vector<uint8_t> queue;  // at most fragments * fragment_bytes
    size_t capacity = 0;
    size_t fragment = 0;
    bool open = false;
    int gain = 90;  // 0-90, applied to every sample
} sound;

void audio_callback(void*, Uint8* out, int len) {
    std::lock_guard<std::mutex> guard(sound.lock);
    size_t n = std::min<size_t>(len, sound.queue.size());
    std::memcpy(out, sound.queue.data(), n);
    std::memset(out + n, 0, len - n);
    sound.queue.erase(sound.queue.begin(), sound.queue.begin() + n);
    int gain = sound.gain;
    auto* samples = reinterpret_cast<int16_t*>(out);
    for (size_t i = 0; i < n / 2; ++i) samples[i] = static_cast<int16_t>(samples[i] * gain / 90);
}

}  // namespace

int platform_buttons_open() {
    buttons_opened = true;
    return 3;
}

const char* platform_display_problem() {
    // Without a display SDL would fall back to drawing in the terminal; a
    // video driver the user chose is taken as it is.
    for (const char* name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* v = std::getenv(name);
        if (v && *v) return nullptr;
    }
    return "no display: DISPLAY is not set (set SDL_VIDEODRIVER to choose a video driver)";
}

int platform_buttons_read(uint32_t* word) {
    if (button_source) {
        *word = button_source();
        return 4;
    }
    if (!buttons_opened || !SDL_WasInit(SDL_INIT_VIDEO)) {
        *word = 0;
        return 0;
    }
    SDL_PumpEvents();
    // A key pressed since the last read counts as pressed now, even when it
    // was let go again before this read: a tap shorter than a frame is not
    // lost. The queue is emptied each time, so it never fills and drops a key.
    uint32_t tapped = 0;
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_ALLEVENTS) > 0) {
        // Closing the window, or an interrupt from the terminal (SDL reports
        // both the same way), ends the program as leaving it does: the exit
        // handler saves the memory card.
        if (e.type == SDL_QUIT) std::exit(0);
        if (e.type != SDL_KEYDOWN) continue;
        const SDLKey k = e.key.keysym.sym;
        if (k == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT)) {
            pending_commands |= COMMAND_FULLSCREEN;
            continue;
        }
        pending_commands |= key_commands(k);
        tapped |= key_buttons(k);
    }
    *word = keyboard_word() | tapped | joystick_word();
    return 4;
}

uint32_t platform_take_commands() {
    const uint32_t c = pending_commands;
    pending_commands = 0;
    return c;
}

int platform_fast_forward_held() {
    if (button_source || !SDL_WasInit(SDL_INIT_VIDEO)) return 0;
    int count = 0;
    const Uint8* keys = SDL_GetKeyState(&count);
    return keys && SDLK_TAB < count && keys[SDLK_TAB];
}

void platform_set_button_source(std::function<uint32_t()> source) {
    button_source = std::move(source);
}

int platform_sound_open(const SoundDeviceConfig& config) {
    if (sound.open) return 1;
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) return 0;
    SDL_AudioSpec want{};
    want.freq = config.rate;
    want.format = config.bits == 16 ? AUDIO_S16LSB : AUDIO_U8;
    want.channels = config.stereo ? 2 : 1;
    want.samples = static_cast<Uint16>(config.fragment_bytes / (config.stereo ? 4 : 2));
    want.callback = audio_callback;
    if (SDL_OpenAudio(&want, nullptr) < 0) return 0;
    sound.fragment = config.fragment_bytes;
    sound.capacity = static_cast<size_t>(config.fragment_bytes) * std::max(2, config.fragments);
    sound.queue.clear();
    sound.open = true;
    SDL_PauseAudio(0);
    return 1;
}

int platform_sound_wait(int timeout_ms) {
    if (!sound.open) return 0;
    Uint32 start = SDL_GetTicks();
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(sound.lock);
            if (sound.queue.size() + sound.fragment <= sound.capacity) return 1;
        }
        if (static_cast<int>(SDL_GetTicks() - start) >= timeout_ms) return 0;
        SDL_Delay(1);
    }
}

int platform_sound_write(const void* data, size_t bytes) {
    if (!sound.open) return -1;
    std::lock_guard<std::mutex> guard(sound.lock);
    const auto* p = static_cast<const uint8_t*>(data);
    sound.queue.insert(sound.queue.end(), p, p + bytes);
    return static_cast<int>(bytes);
}

void platform_sound_close() {
    if (!sound.open) return;
    SDL_CloseAudio();
    sound.open = false;
    sound.queue.clear();
}

void platform_mixer_set(int level) {
    std::lock_guard<std::mutex> guard(sound.lock);
    sound.gain = std::clamp(level, 0, 90);
}

namespace {
std::array<uint16_t, 0x8000> register_window{};
}

int platform_regs_map() {
    return 1;
}
uint16_t platform_regs_read16(uint32_t offset) {
    return register_window[(offset >> 1) & 0x7FFF];
}
void platform_regs_write16(uint32_t offset, uint16_t value) {
    register_window[(offset >> 1) & 0x7FFF] = value;
}
void platform_regs_unmap() {}

void platform_menu_handover() {}
