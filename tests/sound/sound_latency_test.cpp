// Key to sound, and gaps, measured on a device that plays in simulated time.
//
// The device stands for the desktop's: a queue of the fragments the output
// asked for, emptied by a callback that takes one callback buffer at a time
// and plays it at once (SDL's way). The frame loop stands for the program's:
// the buttons are read as a frame starts, at its deadline or (when late) as
// soon as the frame before ends, and the frame's samples reach the ring when
// its emulation ends. Time is counted in output frames at 22050 Hz; nothing
// here depends on the wall clock, so a loaded machine gives the same figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "common/machine_values.h"
#include "platform/platform.h"
#include "sound/sound.h"

namespace {

constexpr double RATE = OUTPUT_RATE;
constexpr double FRAME = RATE / 60;  // 367.5 output frames a video frame
// The desktop device's callback buffer at 22050 Hz (platform_host.cpp).
constexpr int CALLBACK_FRAMES = 256;

struct TimedDevice {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<uint32_t> queue;  // frames: the left sample in the low half
    size_t capacity = 0;         // frames the device holds
    size_t fragment = 0;         // frames of one fragment
    bool waiting = false;        // the thread waits for room
    bool starved = false;        // the thread waits for the ring to be filled
    bool woken = false;
    bool open = false;

    bool room() const { return queue.size() + fragment <= capacity; }
    // The sound thread has done all it can until the device plays or the
    // main thread delivers again.
    void wait_quiet() {
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10),
                                     [this] { return (waiting && !room()) || starved; }));
    }
} device;

void on_idle(int reason) {
    if (reason != 3) return;
    {
        std::lock_guard<std::mutex> guard(device.lock);
        device.starved = true;
    }
    device.changed.notify_all();
}

const SoundDevice timed_device{
    [](SoundDeviceConfig&) {
        std::lock_guard<std::mutex> guard(device.lock);
        device.open = true;
        return 1;
    },
    [](int count, int shift) {
        // As the desktop's device: at least two fragments, at most sixteen.
        std::lock_guard<std::mutex> guard(device.lock);
        device.fragment = (size_t{1} << shift) / 4;
        device.capacity = static_cast<size_t>(std::clamp(count, 2, 16)) * device.fragment;
    },
    [](int timeout_ms) {
        std::unique_lock<std::mutex> guard(device.lock);
        device.waiting = true;
        device.changed.notify_all();
        device.changed.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                                [] { return device.room() || device.woken || !device.open; });
        device.waiting = false;
        if (device.woken || !device.open) {
            device.woken = false;
            return 0;
        }
        return device.room() ? 1 : 0;
    },
    [](const void* data, size_t bytes) {
        std::lock_guard<std::mutex> guard(device.lock);
        const auto* s = static_cast<const int16_t*>(data);
        for (size_t i = 0; i + 1 < bytes / 2; i += 2)
            device.queue.push_back(static_cast<uint16_t>(s[i]) |
                                   static_cast<uint32_t>(static_cast<uint16_t>(s[i + 1])) << 16);
        return static_cast<int>(bytes);
    },
    [] {
        {
            std::lock_guard<std::mutex> guard(device.lock);
            device.woken = true;
        }
        device.changed.notify_all();
    },
    [] {
        std::lock_guard<std::mutex> guard(device.lock);
        device.open = false;
        device.queue.clear();
    },
    [](int) { return 1; },
};

// The game's sound: a running count on the left (so a lost or repeated frame
// shows), on the right whether the key was down when the frame was read.
std::atomic<int> key_read_down{0};
uint32_t counter = 0;
void game_sound(int16_t* out, int n) {
    for (int i = 0; i < n; ++i) {
        counter = counter % 30000 + 1;
        out[2 * i] = static_cast<int16_t>(counter);
        out[2 * i + 1] = static_cast<int16_t>(key_read_down.load() ? 1000 : 0);
    }
}

struct Figures {
    double latency_max_ms = 0;
    double latency_mean_ms = 0;
    int presses = 0;
    int gaps = 0;    // silent stretches inside the sound, once it has started
    int breaks = 0;  // places where the count jumps: frames lost or repeated
};

// `seconds` of play; each frame's emulation takes `work` output frames plus
// up to `jitter` more (a fixed pseudo-random pattern); every `late_every`-th
// frame takes `late` frames instead (a busy machine taking the processor).
// The key goes down and up every 0.3 to 0.7 seconds, at every phase of the frame.
Figures play(double seconds, double work, double jitter, int late_every, double late) {
    sound_power_on();
    counter = 0;
    key_read_down = 0;
    sound_set_render(game_sound);
    platform_set_sound_device(&timed_device);
    sound_set_idle_hook(on_idle);
    device.starved = false;
    run_mode = 1;
    EXPECT_EQ(sound_start(), 1);
    sound_mute(0);

    std::vector<double> key_changes;  // times, in output frames
    for (double t = 0.5 * RATE; t < (seconds - 1) * RATE;
         t += 0.3 * RATE + (key_changes.size() * 2311 % 8821))
        key_changes.push_back(t);

    std::vector<uint32_t> heard;  // what the device played, frame by frame from time 0
    double next_callback = 0;     // the callback at time T plays the frames from T on
    double last_end = 0;
    uint32_t seed = 12345;
    const int frames = static_cast<int>(seconds * 60);
    for (int k = 0; k < frames; ++k) {
        seed = seed * 1103515245 + 12345;
        const double start = std::max(k * FRAME, last_end);
        const double took = (late_every && k % late_every == late_every - 1)
                                ? late
                                : work + jitter * ((seed >> 16) % 1000) / 1000.0;
        const double end = start + took;
        // The device plays on while the frame is emulated.
        while (next_callback <= end) {
            {
                std::lock_guard<std::mutex> guard(device.lock);
                for (int i = 0; i < CALLBACK_FRAMES; ++i) {
                    if (device.queue.empty()) {
                        heard.push_back(0);
                    } else {
                        heard.push_back(device.queue.front());
                        device.queue.pop_front();
                    }
                }
            }
            device.changed.notify_all();
            device.wait_quiet();
            next_callback += CALLBACK_FRAMES;
        }
        // The buttons were read as the frame started.
        const auto changes_before =
            std::upper_bound(key_changes.begin(), key_changes.end(), start) - key_changes.begin();
        key_read_down = changes_before % 2;
        {
            // A starved thread is woken by the delivery and is quiet again only
            // once it has passed it on.
            std::lock_guard<std::mutex> guard(device.lock);
            device.starved = false;
        }
        sound_frame_end();
        device.wait_quiet();
        last_end = end;
    }
    sound_stop();
    sound_set_idle_hook(nullptr);
    sound_set_render(nullptr);
    platform_set_sound_device(nullptr);
    sound_power_on();
    run_mode = 0;

    Figures f;
    // Each change of the key: the first frame heard that carries it.
    size_t at = 0;
    double total = 0;
    bool down = false;
    for (double t : key_changes) {
        down = !down;
        at = std::max(at, static_cast<size_t>(t));
        while (at < heard.size() && ((heard[at] >> 16) != 0) != down) ++at;
        if (at >= heard.size()) break;
        const double ms = (at - t) * 1000 / RATE;
        f.latency_max_ms = std::max(f.latency_max_ms, ms);
        total += ms;
        ++f.presses;
    }
    f.latency_mean_ms = f.presses ? total / f.presses : 0;
    size_t first = 0;
    while (first < heard.size() && heard[first] == 0) ++first;
    for (size_t i = first + 1; i < heard.size(); ++i) {
        const uint32_t a = heard[i - 1] & 0xFFFF, b = heard[i] & 0xFFFF;
        if (b == 0 && a != 0) ++f.gaps;
        if (a != 0 && b != 0 && b != a % 30000 + 1) ++f.breaks;
    }
    return f;
}

void report(const char* what, const Figures& f) {
    std::printf(
        "%s: key to sound %.1f ms at most, %.1f ms on average over %d presses; "
        "%d gaps, %d breaks\n",
        what, f.latency_max_ms, f.latency_mean_ms, f.presses, f.gaps, f.breaks);
}

// A frame emulated in 3 ms, give or take 3: every press heard within 60 ms of
// the key, and the sound never stops nor skips.
TEST(SoundLatency, KeyToSoundStaysUnderSixtyMillisecondsWithoutGaps) {
    const Figures f = play(30, 0.003 * RATE, 0.003 * RATE, 0, 0);
    report("steady", f);
    EXPECT_GT(f.presses, 40);
    EXPECT_LT(f.latency_max_ms, 60);
    EXPECT_EQ(f.gaps, 0);
    EXPECT_EQ(f.breaks, 0);
}

// A loaded machine: the frames vary from 1 to 10 ms, and every second one
// frame takes a whole frame's time, 17 ms (the frame loop then catches up, as
// its deadlines are fixed). The output holds enough to ride over it.
TEST(SoundLatency, ALoadedMachineGivesNoGaps) {
    const Figures f = play(60, 0.001 * RATE, 0.009 * RATE, 60, 0.017 * RATE);
    report("loaded", f);
    EXPECT_LT(f.latency_max_ms, 60);
    EXPECT_EQ(f.gaps, 0);
    EXPECT_EQ(f.breaks, 0);
}

}  // namespace
