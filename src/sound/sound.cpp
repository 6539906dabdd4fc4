// Sound output. The main thread renders the chip in emulated time into the
// ring (sound_ring.h); sound_thread moves one device fragment per pass from the
// ring to the device. The two share only the ring and the atomics below.
// Built with KELVO_NO_THREADS (the handheld, whose C library has no threads)
// there is no sound thread: each frame end hands the device the fragments
// that fit (pump).
#include "sound/sound.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#ifndef KELVO_NO_THREADS
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#endif

#include "common/machine_values.h"
#include "platform/platform.h"
#include "sound/sound_ring.h"
#include "sound/ym2610.h"

namespace {

// Emulated time: 60 frames of 264 lines a second, so a line lasts
// 22050 / 15840 = 245 / 176 output frames.
constexpr uint64_t LINE_RATE_NUM = 245;
constexpr uint64_t LINE_RATE_DEN = 176;
static_assert(uint64_t{LINES_PER_FRAME} * 60 * LINE_RATE_NUM == OUTPUT_RATE * LINE_RATE_DEN);

constexpr int DEVICE_WAIT_MS = 10000;
constexpr int RUN_MODE_WAIT_MS = 1000;
constexpr int MUTED_WAIT_MS = 10;
constexpr int EMPTY_WAIT_MS = 5;

// Shared with the sound thread.
std::atomic<int32_t> sound_running{0};
std::atomic<int32_t> sound_enabled{0};
std::atomic<int32_t> heard_run_mode{0};  // the main thread's run_mode, published
std::atomic<void (*)(int)> idle_hook{nullptr};
SoundRing ring;
// Set before the thread starts and read by it only.
int fragment_bytes = 4096;

#ifndef KELVO_NO_THREADS
// The thread's idle sleeps end early when the main thread changes something
// the thread waits on (the mode, the mute, a stop).
std::mutex idle_lock;
std::condition_variable idle_wake;
uint32_t idle_generation = 0;  // under idle_lock
bool thread_ready = false;     // under idle_lock: the start line is out
#endif

// Sound thread only: one fragment of output, at most 8192 stereo frames.
std::array<int16_t, 16384> sound_buffer{};
#ifndef KELVO_NO_THREADS
bool primed = false;
#endif

// Main thread only.
#ifndef KELVO_NO_THREADS
pthread_t thread;
#endif
int32_t thread_started = -1;  // 0 while a started thread has not been joined
bool device_open = false;
int32_t volume = 0;
int32_t mixer_level = -1;
// Since the power-on: frames ended, and output frames rendered (or passed
// over); the machine's, as a save state resumes from them.
constexpr uint64_t& frames_ended = machine.state.sound.time.frames_ended;
constexpr uint64_t& rendered = machine.state.sound.time.rendered;
uint64_t frame_ends = 0;  // since the program started
void (*render)(int16_t*, int) = ym2610_update;
SoundCapture capture = nullptr;
void* capture_user = nullptr;
std::array<int16_t, 2 * 512> scratch{};

#ifdef KELVO_NO_THREADS
void nudge() {}
#else
void nudge() {
    {
        std::lock_guard<std::mutex> guard(idle_lock);
        ++idle_generation;
    }
    idle_wake.notify_all();
}

void idle(int ms, int reason) {
    std::unique_lock<std::mutex> guard(idle_lock);
    const uint32_t seen = idle_generation;
    guard.unlock();
    if (auto hook = idle_hook.load(std::memory_order_acquire)) hook(reason);
    guard.lock();
    // The flags are read under the lock too: a stop (or the mode the thread
    // waits for) that came after the generation was read is not missed.
    idle_wake.wait_for(guard, std::chrono::milliseconds(ms), [seen, reason] {
        return idle_generation != seen || !sound_running.load() ||
               (reason == 1 && heard_run_mode.load() == 1);
    });
}
#endif

void publish_run_mode() {
    if (heard_run_mode.load(std::memory_order_relaxed) == run_mode) return;
    heard_run_mode.store(run_mode, std::memory_order_relaxed);
    nudge();
}

#ifdef KELVO_NO_THREADS
// The main loop's turn at the device: every whole fragment the ring holds, as
// long as the device has room for one, so that nothing waits and every
// rendered sample reaches the device in order. Running dry, the device plays
// its own silence until the next frame's samples come.
void pump(bool partial_too) {
    if (!device_open || !sound_running.load()) return;
    const SoundDevice& device = platform_sound_device();
    const int frames = fragment_bytes / 4;
    if (heard_run_mode.load() != 1 || !sound_enabled.load()) {
        sound_ring_clear(ring);  // what was held before the mute would play late
        return;
    }
    for (;;) {
        const uint32_t held = sound_ring_fill(ring);
        if (held == 0 || (held < static_cast<uint32_t>(frames) && !partial_too)) return;
        const int ready = device.wait(0);
        if (ready < 0) {
            sound_running.store(0);  // an error ends the output for good
            return;
        }
        if (ready == 0) return;
        const int got = sound_ring_pop(ring, sound_buffer.data(), frames);
        device.write(sound_buffer.data(), static_cast<size_t>(got) * 4);
    }
}
#else
// Up to one fragment from the ring into sound_buffer; the number of frames
// taken. Playback starts only once two fragments and a half are held (29 ms
// at 22050 Hz), and from the newest of them: the main thread delivers a
// frame's samples at a time, and this reserve carries the device over the
// 16.7 ms between two deliveries, a delivery up to 10 ms late and the 11.6 ms
// the device takes at once (measured in tests/sound/sound_latency_test.cpp).
// After that the device gets what the ring holds as soon as it has room:
// nothing waits in the ring that the device could hold, and no silence is
// written into the device's queue, where it would delay everything after it.
int take_fragment(int frames) {
    const uint32_t reserve = static_cast<uint32_t>(frames * 5 / 2);
    if (!primed && sound_ring_fill(ring) >= reserve) {
        sound_ring_trim(ring, reserve);
        primed = true;
    }
    return primed ? sound_ring_pop(ring, sound_buffer.data(), frames) : 0;
}

void* sound_thread(void*) {
    std::printf("sound thread start...\n");
    {
        std::lock_guard<std::mutex> guard(idle_lock);
        thread_ready = true;
    }
    idle_wake.notify_all();
    const SoundDevice& device = platform_sound_device();
    primed = false;
    for (;;) {
        if (!sound_running.load()) break;
        bool stopped = false;
        while (heard_run_mode.load() != 1) {  // run modes 2 and 3 play no sound at all
            idle(RUN_MODE_WAIT_MS, 1);
            if (!sound_running.load()) {
                stopped = true;
                break;
            }
        }
        if (stopped) break;
        // A time-out or an error ends the output for good.
        if (device.wait(DEVICE_WAIT_MS) <= 0) {
            sound_running.store(0);
            continue;
        }
        if (sound_running.load() && sound_enabled.load()) {
            const int got = take_fragment(fragment_bytes / 4);
            // A short write is not retried: the device took what it could and
            // the next fragment follows at the next pass.
            if (got > 0)
                device.write(sound_buffer.data(), static_cast<size_t>(got) * 4);
            else
                idle(EMPTY_WAIT_MS, 3);  // until the main thread delivers the next frame
        } else {
            // What was held before the mute would play late after it.
            sound_ring_clear(ring);
            primed = false;
            idle(MUTED_WAIT_MS, 2);
        }
    }
    std::printf("sound thread terminated...\n");
    return nullptr;
}
#endif

// Ends the thread (when one was started) and closes the device, in that order:
// the thread uses the device until it ends.
void end_output() {
#ifdef KELVO_NO_THREADS
    pump(true);  // the last samples, short of a whole fragment
#endif
    sound_running.store(0);
    sound_enabled.store(0);
    const SoundDevice& device = platform_sound_device();
    if (thread_started >= 0) {
#ifndef KELVO_NO_THREADS
        nudge();
        device.wake();
        pthread_join(thread, nullptr);
#endif
        thread_started = -1;
    }
    if (device_open) device.close();
    device_open = false;
}

bool render_wanted() {
    if (capture) return true;
    return device_open && run_mode == 1 && sound_running.load(std::memory_order_relaxed) &&
           sound_enabled.load(std::memory_order_relaxed);
}

// Brings the output up to output frame `target` of emulated time.
void render_until(uint64_t target) {
    if (target <= rendered) return;
    uint64_t n = target - rendered;
    rendered = target;
    // Time passes without sound too, so that sound turned on later starts at
    // the present moment.
    if (!render_wanted()) return;
    while (n > 0) {
        const int k = static_cast<int>(std::min<uint64_t>(n, scratch.size() / 2));
        render(scratch.data(), k);
        sound_ring_push(ring, scratch.data(), k);
        if (capture) capture(scratch.data(), k, capture_user);
        n -= static_cast<uint64_t>(k);
    }
}

}  // namespace

int sound_start() {
    end_output();
    const SoundDevice& device = platform_sound_device();
    SoundDeviceConfig config{OUTPUT_RATE, 16, 1};
    if (!device.open(config)) {
        std::fprintf(stderr, "Couldn't open /dev/dsp device.\n");
        return 0;
    }
    device_open = true;
    // The fragment follows the rate the driver took; the chip stays at 22050.
#ifdef KELVO_NO_THREADS
    // The main loop feeds the device once a frame: two fragments of 1024
    // stereo frames at 22050 Hz hold more than a frame; two held at most.
    const int shift = config.rate <= 11025 ? 11 : config.rate <= 22050 ? 12 : 13;
    const int ring_fragments = 2;
#else
    // 256 stereo frames at 22050 Hz (11.6 ms), in two fragments: the device
    // holds as little as keeps it fed between two of the thread's passes.
    // Four fragments held at most: a device slower than the frames loses the
    // oldest instead of falling ever further behind.
    const int shift = config.rate <= 11025 ? 9 : config.rate <= 22050 ? 10 : 11;
    const int ring_fragments = 4;
#endif
    fragment_bytes = 1 << shift;
    device.fragments(2, shift);
    sound_ring_set_limit(ring, static_cast<uint32_t>(ring_fragments * fragment_bytes / 4));
    sound_ring_clear(ring);
    publish_run_mode();

    sound_running.store(1);
#ifdef KELVO_NO_THREADS
    return 1;
#else
    {
        std::lock_guard<std::mutex> guard(idle_lock);
        thread_ready = false;
    }
    if (pthread_create(&thread, nullptr, sound_thread, nullptr) != 0) {
        std::fprintf(stderr, "Sound thread create failed.");
        sound_running.store(0);
        return 0;
    }
    thread_started = 0;
    // The thread's start line comes before anything the caller prints next.
    std::unique_lock<std::mutex> guard(idle_lock);
    idle_wake.wait(guard, [] { return thread_ready; });
    return 1;
#endif
}

void sound_mute(int mode) {
    if (mode == 0)
        sound_enabled.store(1);
    else if (mode == 2)
        sound_enabled.store(sound_enabled.load() ? 0 : 1);
    else
        sound_enabled.store(0);
    heard_run_mode.store(run_mode, std::memory_order_relaxed);
    nudge();
}

int32_t sound_is_enabled() {
    return sound_enabled.load();
}

void sound_stop() {
    end_output();
}

void set_volume(int32_t level) {
    level = std::clamp(level, 0, 90);
    if (level == mixer_level) return;
    // The level is kept even when the mixer does not open.
    volume = level;
    mixer_level = level;
    platform_sound_device().mixer_set(level);
}

int32_t get_volume() {
    return volume;
}

void sound_sync(int line) {
    const uint64_t lines = frames_ended * uint64_t{LINES_PER_FRAME} +
                           static_cast<uint64_t>(std::clamp(line, 1, LINES_PER_FRAME) - 1);
    render_until(lines * LINE_RATE_NUM / LINE_RATE_DEN);
}

void sound_frame_end() {
    render_until((frames_ended + 1) * uint64_t{LINES_PER_FRAME} * LINE_RATE_NUM / LINE_RATE_DEN);
    frames_ended += 1;
    frame_ends += 1;
    if (heard_run_mode.load(std::memory_order_relaxed) == run_mode) {
#ifndef KELVO_NO_THREADS
        if (render_wanted()) nudge();  // the frame's samples are there
#endif
    } else {
        publish_run_mode();
    }
#ifdef KELVO_NO_THREADS
    pump(false);
#endif
}

void sound_power_on() {
    frames_ended = 0;
    rendered = 0;
    sound_ring_clear(ring);
}

SoundTime sound_time_get() {
    return {frames_ended, rendered};
}

void sound_time_set(const SoundTime& t) {
    frames_ended = t.frames_ended;
    rendered = t.rendered;
}

uint64_t sound_frames_ended() {
    return frames_ended;
}

void sound_set_capture(SoundCapture sink, void* user) {
    capture = sink;
    capture_user = user;
}

void sound_set_render(void (*fn)(int16_t* out, int n)) {
    render = fn ? fn : ym2610_update;
}

void sound_set_idle_hook(void (*hook)(int reason)) {
    idle_hook.store(hook, std::memory_order_release);
}

bool sound_time_valid(const SoundTime& t) {
    // No game runs for 2^40 frames; past that the products below could wrap.
    if (t.frames_ended >= (uint64_t{1} << 40)) return false;
    // Saved between two frames, the chip has rendered up to the end of the
    // last one; never ahead of it, and never more than a frame behind.
    const uint64_t frame = uint64_t{LINES_PER_FRAME} * LINE_RATE_NUM / LINE_RATE_DEN + 1;
    const uint64_t end = t.frames_ended * uint64_t{LINES_PER_FRAME} * LINE_RATE_NUM / LINE_RATE_DEN;
    return t.rendered <= end && end - t.rendered <= frame;
}
