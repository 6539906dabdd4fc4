// Host stand-ins for the handheld's devices, on SDL 1.2.
#include <SDL/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <cstring>
#include <mutex>
#include <vector>

#include "common/quit_signal.h"
#include "platform/platform.h"

namespace {

std::function<uint32_t()> button_source;
bool buttons_opened = false;

// Handheld button bits.
constexpr uint32_t B_UP = 1u << 0, B_LEFT = 1u << 2, B_DOWN = 1u << 4, B_RIGHT = 1u << 6,
                   B_START = 1u << 8, B_SELECT = 1u << 9, B_L = 1u << 10, B_R = 1u << 11,
                   B_A = 1u << 12, B_B = 1u << 13, B_X = 1u << 14, B_Y = 1u << 15,
                   B_VOLUP = 1u << 16, B_VOLDOWN = 1u << 17;

// The default keys: arrows = stick, Z = A, X = B, A = X, S = Y, Return = Start,
// Right Shift or Backspace = Select, Q = L, W = R, + and - = volume,
// Escape = Select+Start.
uint32_t keyboard_word() {
    int count = 0;
    const Uint8* keys = SDL_GetKeyState(&count);
    if (!keys) return 0;
    auto down = [&](SDLKey k) { return k < count && keys[k]; };
    uint32_t w = 0;
    if (down(SDLK_UP)) w |= B_UP;
    if (down(SDLK_DOWN)) w |= B_DOWN;
    if (down(SDLK_LEFT)) w |= B_LEFT;
    if (down(SDLK_RIGHT)) w |= B_RIGHT;
    if (down(SDLK_z)) w |= B_A;
    if (down(SDLK_x)) w |= B_B;
    if (down(SDLK_a)) w |= B_X;
    if (down(SDLK_s)) w |= B_Y;
    if (down(SDLK_RETURN)) w |= B_START;
    if (down(SDLK_RSHIFT) || down(SDLK_BACKSPACE)) w |= B_SELECT;
    if (down(SDLK_q)) w |= B_L;
    if (down(SDLK_w)) w |= B_R;
    if (down(SDLK_PLUS) || down(SDLK_KP_PLUS) || down(SDLK_EQUALS)) w |= B_VOLUP;
    if (down(SDLK_MINUS) || down(SDLK_KP_MINUS)) w |= B_VOLDOWN;
    if (down(SDLK_ESCAPE)) w |= B_SELECT | B_START;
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
    if (x < -3000) w |= B_LEFT;
    if (x > 2999) w |= B_RIGHT;
    if (y < -3000) w |= B_UP;
    if (y > 2999) w |= B_DOWN;
    static constexpr std::array<uint32_t, 8> buttons{B_A, B_B, B_X, B_Y, B_L, B_R, B_SELECT, B_START};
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

int platform_buttons_read(uint32_t* word) {
    quit_if_signalled();  // SIGTERM or SIGINT: ends through the exit handler
    if (button_source) {
        *word = button_source();
        return 4;
    }
    if (!buttons_opened || !SDL_WasInit(SDL_INIT_VIDEO)) {
        *word = 0;
        return 0;
    }
    SDL_PumpEvents();
    // Closing the window, or an interrupt from the terminal (SDL reports both
    // the same way), ends the program as leaving it does: the exit handler
    // saves the memory card.
    SDL_Event e;
    if (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_QUITMASK) > 0) std::exit(0);
    *word = keyboard_word() | joystick_word();
    return 4;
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

int platform_regs_map() { return 1; }
uint16_t platform_regs_read16(uint32_t offset) { return register_window[(offset >> 1) & 0x7FFF]; }
void platform_regs_write16(uint32_t offset, uint16_t value) {
    register_window[(offset >> 1) & 0x7FFF] = value;
}
void platform_regs_unmap() {}

void platform_menu_handover() {}
