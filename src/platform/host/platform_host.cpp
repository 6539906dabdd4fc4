// Host stand-ins for the handheld's devices, on SDL 1.2.
#include <SDL/SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "common/buttons.h"
#include "common/quit_signal.h"
#include "platform/platform.h"

namespace {

std::function<uint32_t()> button_source;
bool buttons_opened = false;
bool menu_keys = false;

// The default keys: arrows = stick, Z = A, X = B, A = X, S = Y, Return = Start,
// Right Shift or Backspace = Select, Q = L, W = R, + and - = volume,
// Escape = Select+Start.
uint32_t key_buttons(SDLKey k) {
    if (menu_keys && (k == SDLK_RETURN || k == SDLK_KP_ENTER || k == SDLK_ESCAPE)) return 0;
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
// read as held); in a menu also Return, Escape, Page Up/Down, Home and End.
uint32_t key_commands(SDLKey k) {
    switch (k) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return menu_keys ? uint32_t{COMMAND_MENU_OPEN} : 0u;
        case SDLK_ESCAPE:
            return menu_keys ? uint32_t{COMMAND_MENU_QUIT} : 0u;
        case SDLK_PAGEUP:
            return COMMAND_PAGE_UP;
        case SDLK_PAGEDOWN:
            return COMMAND_PAGE_DOWN;
        case SDLK_HOME:
            return COMMAND_HOME;
        case SDLK_END:
            return COMMAND_END;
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
    // Alt+Return is the fullscreen key, not the game's Start.
    if (SDLK_RETURN < count && keys[SDLK_RETURN] && (SDL_GetModState() & KMOD_ALT))
        w &= ~key_buttons(SDLK_RETURN);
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

// The callback's buffer: a power of two of frames near one fragment at the
// rate (256 at 22050 Hz, 11.6 ms): the smaller it is, the sooner a sound is heard.
Uint16 callback_frames(int rate) {
    return rate <= 11025 ? 128 : rate <= 22050 ? 256 : 512;
}

}  // namespace

int platform_buttons_open() {
    buttons_opened = true;
    return 3;
}

int platform_buttons_read(uint32_t* word) {
    quit_if_signalled();  // SIGTERM or SIGINT: the stop request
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
        // both the same way), ends the program as leaving it does: the frame
        // loop or the browser returns and the exit handler saves the card.
        if (e.type == SDL_QUIT) {
            quit_request();
            quit_if_signalled();
        }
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

void platform_set_menu_keys(int on) {
    menu_keys = on != 0;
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
    // No obtained format: SDL converts to what the card takes, so the rate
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

// On the desktop, leaving closes the window and gives the screen back.
void platform_menu_handover() {
    SDL_Quit();
}

// ---------------------------------------------------------------------------
// The display: a window of an integer multiple of the program's surface.

namespace {

constexpr int SURFACE_WIDTH = 320;
constexpr int SURFACE_HEIGHT = 240;

struct HostDisplay {
    SDL_Surface* window = nullptr;  // what SDL shows
    // The program's own surface; word-aligned, as the frame output's copies need.
    alignas(16) std::array<uint16_t, SURFACE_WIDTH * SURFACE_HEIGHT> pixels{};
    PixelSurface picture;
    int scale = 1;  // the window's factor
    int desktop_w = 0, desktop_h = 0;
    bool fullscreen = false;
    bool shown = true;  // false on SDL's dummy driver: nobody sees the window
    void (*overlay)(PixelSurface&, int) = nullptr;
    char problem[160] = {};
} display;

// The largest factor whose window fits the desktop, leaving room for a panel
// and the window's frame; 1 when the desktop's size is not known.
int fitting_scale(int w, int h) {
    if (w <= 0 || h <= 0) return 1;
    const int s = std::min(w / SURFACE_WIDTH, (h - h / 16) / SURFACE_HEIGHT);
    return std::max(1, s);
}

bool set_mode() {
    const int w =
        display.fullscreen && display.desktop_w ? display.desktop_w : SURFACE_WIDTH * display.scale;
    const int h = display.fullscreen && display.desktop_h ? display.desktop_h
                                                          : SURFACE_HEIGHT * display.scale;
    SDL_Surface* s =
        SDL_SetVideoMode(w, h, 16, SDL_SWSURFACE | (display.fullscreen ? SDL_FULLSCREEN : 0));
    if (!s) return false;
    // The copy writes RGB565 words; SDL converts a window of another depth.
    if (s->format->BytesPerPixel != 2) return false;
    display.window = s;
    return true;
}

// One picture row, each pixel k times over. A factor known when compiling
// lets the compiler write the copies straight, without a counted loop.
template <int K>
void widen_row(const uint16_t* from, uint16_t* to) {
    for (int x = 0; x < SURFACE_WIDTH; ++x, to += K)
        for (int i = 0; i < K; ++i) to[i] = from[x];
}
void widen_row(const uint16_t* from, uint16_t* to, int k) {
    switch (k) {
        case 2:
            return widen_row<2>(from, to);
        case 3:
            return widen_row<3>(from, to);
        case 4:
            return widen_row<4>(from, to);
        case 5:
            return widen_row<5>(from, to);
        default:
            for (int x = 0; x < SURFACE_WIDTH; ++x)
                for (int i = 0; i < k; ++i) *to++ = from[x];
    }
}

void note_problem(const char* what) {
    std::snprintf(display.problem, sizeof display.problem, "%s: %s", what, SDL_GetError());
}

}  // namespace

PixelSurface* platform_display_open(int scale) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) &&
        SDL_InitSubSystem(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) < 0) {
        note_problem("could not start the display");
        return nullptr;
    }
    if (!SDL_WasInit(SDL_INIT_JOYSTICK)) SDL_InitSubSystem(SDL_INIT_JOYSTICK);  // no pad is fine
    if (const SDL_VideoInfo* info = SDL_GetVideoInfo()) {
        display.desktop_w = info->current_w;
        display.desktop_h = info->current_h;
    }
    char driver[32] = {};
    display.shown =
        !(SDL_VideoDriverName(driver, sizeof driver) && std::strcmp(driver, "dummy") == 0);
    const int largest = fitting_scale(display.desktop_w, display.desktop_h);
    if (scale > largest && display.desktop_w > 0 && display.desktop_h > 0) {
        // A window larger than the screen cannot be seen whole: the largest that fits.
        std::fprintf(stderr,
                     "kelvo2x: a window %d times 320x240 (%dx%d) does not fit the %dx%d screen; "
                     "it is %d times (%dx%d)\n",
                     scale, SURFACE_WIDTH * scale, SURFACE_HEIGHT * scale, display.desktop_w,
                     display.desktop_h, largest, SURFACE_WIDTH * largest, SURFACE_HEIGHT * largest);
        scale = largest;
    }
    display.scale = scale > 0 ? scale : largest;
    display.fullscreen = false;
    if (!set_mode() && display.scale != 1) {
        display.scale = 1;  // the screen is smaller than asked: the plain size
        set_mode();
    }
    if (!display.window) {
        note_problem("could not set the video mode");
        return nullptr;
    }
    SDL_ShowCursor(SDL_DISABLE);
    SDL_WM_SetCaption("Kelvo/2X", "Kelvo/2X");
    display.picture = {display.pixels.data(), SURFACE_WIDTH, SURFACE_HEIGHT, SURFACE_WIDTH};
    return &display.picture;
}

const char* platform_display_problem() {
    if (display.problem[0]) return display.problem;  // an open that failed
    // Without a display SDL would fall back to drawing in the terminal; a
    // video driver the user chose is taken as it is. With a display, X is the
    // only driver tried, so that a display that cannot be reached is reported
    // instead of being replaced by the terminal.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && *driver) return nullptr;
    const char* x = std::getenv("DISPLAY");
    if (!x || !*x)
        return "no display: DISPLAY is not set (set SDL_VIDEODRIVER to choose a video driver)";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    return nullptr;
}

void platform_set_overlay(void (*draw)(PixelSurface& shown, int scale)) {
    display.overlay = draw;
}

void platform_display_toggle_fullscreen() {
    if (!display.window) return;
    display.fullscreen = !display.fullscreen;
    if (!set_mode()) {
        display.fullscreen = !display.fullscreen;  // stay as we were
        set_mode();
    }
}

void platform_display_present() {
    SDL_Surface* w = display.window;
    // Where nobody sees the window (the headless runner, tests) nothing is
    // copied: screenshots are taken from the program's surface itself.
    if (!w || !display.shown) return;
    // The largest whole factor that fits, centred; the rest stays black.
    const int k = std::max(1, std::min(w->w / SURFACE_WIDTH, w->h / SURFACE_HEIGHT));
    const int x0 = (w->w - SURFACE_WIDTH * k) / 2, y0 = (w->h - SURFACE_HEIGHT * k) / 2;
    if (SDL_MUSTLOCK(w) && SDL_LockSurface(w) != 0) return;
    const ptrdiff_t pitch = w->pitch / 2;
    uint16_t* const origin = static_cast<uint16_t*>(w->pixels) + y0 * pitch + x0;
    const uint16_t* from = display.pixels.data();
    const size_t row_bytes = sizeof(uint16_t) * SURFACE_WIDTH * k;
    for (int y = 0; y < SURFACE_HEIGHT; ++y, from += SURFACE_WIDTH) {
        uint16_t* first = origin + y * k * pitch;
        if (k == 1) {
            std::memcpy(first, from, row_bytes);
            continue;
        }
        // The row is widened once, then copied to the other k - 1 lines.
        widen_row(from, first, k);
        for (int i = 1; i < k; ++i) std::memcpy(first + i * pitch, first, row_bytes);
    }
    if (display.overlay) {
        PixelSurface shown{origin, SURFACE_WIDTH * k, SURFACE_HEIGHT * k, pitch};
        display.overlay(shown, k);
    }
    if (SDL_MUSTLOCK(w)) SDL_UnlockSurface(w);
    SDL_Flip(w);
}
