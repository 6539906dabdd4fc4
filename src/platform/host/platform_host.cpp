// Host stand-ins for the handheld's devices, on SDL 1.2.
#include <SDL/SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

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

// Sound: SDL pulls from a queue of `fragments` fragments; the writer waits
// until a whole fragment is free, as the handheld's device makes it wait.
struct HostSound {
    std::mutex lock;
    std::condition_variable changed;  // room freed, device closed or a waiter woken
    std::vector<uint8_t> queue;       // a ring of queue.size() bytes
    size_t head = 0;                  // first queued byte
    size_t queued = 0;
    size_t fragment = 4096;
    bool open = false;
    bool woken = false;
    std::atomic<int> gain{90};  // 0-90, applied to every sample
} sound;

void audio_callback(void*, Uint8* out, int len) {
    size_t n = 0;
    {
        std::lock_guard<std::mutex> guard(sound.lock);
        const size_t size = sound.queue.size();
        n = std::min<size_t>(static_cast<size_t>(len), sound.queued);
        for (size_t i = 0; i < n; ++i) out[i] = sound.queue[(sound.head + i) % size];
        if (size) sound.head = (sound.head + n) % size;
        sound.queued -= n;
    }
    sound.changed.notify_all();
    std::memset(out + n, 0, static_cast<size_t>(len) - n);
    const int gain = sound.gain.load(std::memory_order_relaxed);
    // Whole samples only; the queue holds whole fragments of them.
    for (size_t i = 0; i + 1 < n; i += 2) {
        int16_t v;
        std::memcpy(&v, out + i, 2);
        v = static_cast<int16_t>(v * gain / 90);
        std::memcpy(out + i, &v, 2);
    }
}

// The callback's buffer: a power of two of frames near one fragment at the rate.
Uint16 callback_frames(int rate) {
    return rate <= 11025 ? 512 : rate <= 22050 ? 1024 : 2048;
}

}  // namespace

int platform_buttons_open() {
    buttons_opened = true;
    return 3;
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

int platform_sound_open(SoundDeviceConfig& config) {
    if (sound.open) return 1;
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) return 0;
    SDL_AudioSpec want{};
    want.freq = config.rate;
    want.format = config.bits == 16 ? AUDIO_S16LSB : AUDIO_U8;
    want.channels = config.stereo ? 2 : 1;
    want.samples = callback_frames(config.rate);
    want.callback = audio_callback;
    // No obtained spec: SDL converts to what the card takes, so the rate
    // asked for is the rate taken.
    if (SDL_OpenAudio(&want, nullptr) < 0) return 0;
    {
        std::lock_guard<std::mutex> guard(sound.lock);
        sound.fragment = static_cast<size_t>(want.samples) * want.channels * (config.bits / 8);
        sound.queue.assign(2 * sound.fragment, 0);
        sound.head = 0;
        sound.queued = 0;
        sound.woken = false;
        sound.open = true;
    }
    SDL_PauseAudio(0);
    return 1;
}

void platform_sound_fragments(int count, int shift) {
    if (shift < 4 || shift > 16) return;  // outside what a device takes
    std::lock_guard<std::mutex> guard(sound.lock);
    if (!sound.open) return;
    sound.fragment = size_t{1} << shift;
    sound.queue.assign(static_cast<size_t>(std::max(2, std::min(count, 16))) * sound.fragment, 0);
    sound.head = 0;
    sound.queued = 0;
}

int platform_sound_wait(int timeout_ms) {
    std::unique_lock<std::mutex> guard(sound.lock);
    auto ready = [] {
        return !sound.open || sound.woken || sound.queued + sound.fragment <= sound.queue.size();
    };
    sound.changed.wait_for(guard, std::chrono::milliseconds(std::max(timeout_ms, 0)), ready);
    if (!sound.open) return -1;
    if (sound.woken) {
        sound.woken = false;
        return 0;
    }
    return sound.queued + sound.fragment <= sound.queue.size() ? 1 : 0;
}

int platform_sound_write(const void* data, size_t bytes) {
    std::lock_guard<std::mutex> guard(sound.lock);
    if (!sound.open) return -1;
    const size_t size = sound.queue.size();
    const size_t n = std::min(bytes, size - sound.queued);  // the rest does not fit
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) sound.queue[(sound.head + sound.queued + i) % size] = p[i];
    sound.queued += n;
    return static_cast<int>(n);
}

void platform_sound_wake() {
    {
        std::lock_guard<std::mutex> guard(sound.lock);
        sound.woken = true;
    }
    sound.changed.notify_all();
}

void platform_sound_close() {
    {
        std::lock_guard<std::mutex> guard(sound.lock);
        if (!sound.open) return;
    }
    // Outside the lock: closing waits for the callback, which takes it.
    SDL_CloseAudio();
    {
        std::lock_guard<std::mutex> guard(sound.lock);
        sound.open = false;
        sound.queued = 0;
    }
    sound.changed.notify_all();
}

int platform_mixer_set(int level) {
    sound.gain.store(std::clamp(level, 0, 90), std::memory_order_relaxed);
    return 1;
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
