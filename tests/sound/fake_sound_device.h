// A sound and mixer device for tests: it takes a fragment only when the test
// has "played" one (made room), records every write and mixer level, and lets
// the test wait for the sound thread's writes through a condition variable.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/platform.h"

struct FakeSound {
    std::mutex lock;
    std::condition_variable changed;
    // What the test sets.
    int accepted_rate = 22050;
    bool opens = true;
    bool mixer_opens = true;
    bool wait_fails = false;
    int room = 0;  // fragments the device takes before it must play
    // What the device saw.
    SoundDeviceConfig asked{};
    int open_calls = 0;
    int close_calls = 0;
    int fragment_count = 0;
    int fragment_shift = 0;
    int wait_calls = 0;
    int in_use = 0;  // threads inside wait or write now
    bool woken = false;
    bool wait_timed_out = false;
    bool closed_in_use = false;
    std::vector<std::vector<int16_t>> writes;
    std::vector<int> mixer_levels;

    void reset() {
        std::lock_guard<std::mutex> guard(lock);
        accepted_rate = 22050;
        opens = mixer_opens = true;
        wait_fails = false;
        room = 0;
        asked = {};
        open_calls = close_calls = fragment_count = fragment_shift = wait_calls = in_use = 0;
        woken = wait_timed_out = closed_in_use = false;
        writes.clear();
        mixer_levels.clear();
    }
    void play(int fragments) {
        {
            std::lock_guard<std::mutex> guard(lock);
            room += fragments;
        }
        changed.notify_all();
    }
    // Waits (10 s at most, so that a fault fails instead of hanging) until
    // the condition holds; the condition runs under the lock.
    template <typename F>
    bool wait_until(F condition) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), condition);
    }
    bool wait_writes(size_t n) {
        return wait_until([&] { return writes.size() >= n; });
    }
    std::vector<int16_t> write_at(size_t i) {
        std::lock_guard<std::mutex> guard(lock);
        return i < writes.size() ? writes[i] : std::vector<int16_t>{};
    }
    template <typename T>
    T read(const T& field) {
        std::lock_guard<std::mutex> guard(lock);
        return field;
    }
};

inline FakeSound fake_sound;

inline const SoundDevice fake_sound_device{
    [](SoundDeviceConfig& config) {
        std::lock_guard<std::mutex> guard(fake_sound.lock);
        ++fake_sound.open_calls;
        fake_sound.asked = config;
        config.rate = fake_sound.accepted_rate;
        return fake_sound.opens ? 1 : 0;
    },
    [](int count, int shift) {
        std::lock_guard<std::mutex> guard(fake_sound.lock);
        fake_sound.fragment_count = count;
        fake_sound.fragment_shift = shift;
    },
    [](int timeout_ms) {
        std::unique_lock<std::mutex> guard(fake_sound.lock);
        ++fake_sound.wait_calls;
        ++fake_sound.in_use;
        fake_sound.changed.notify_all();
        int result = 1;
        if (fake_sound.wait_fails) {
            result = -1;
        } else if (!fake_sound.changed.wait_for(guard, std::chrono::milliseconds(timeout_ms), [] {
                       return fake_sound.room > 0 || fake_sound.woken;
                   })) {
            fake_sound.wait_timed_out = true;
            result = 0;
        } else if (fake_sound.woken) {
            fake_sound.woken = false;
            result = 0;
        }
        --fake_sound.in_use;
        return result;
    },
    [](const void* data, size_t bytes) {
        std::unique_lock<std::mutex> guard(fake_sound.lock);
        ++fake_sound.in_use;
        std::vector<int16_t> samples(bytes / 2);
        std::memcpy(samples.data(), data, samples.size() * 2);
        fake_sound.writes.push_back(std::move(samples));
        if (fake_sound.room > 0) --fake_sound.room;
        --fake_sound.in_use;
        fake_sound.changed.notify_all();
        return static_cast<int>(bytes);
    },
    [] {
        {
            std::lock_guard<std::mutex> guard(fake_sound.lock);
            fake_sound.woken = true;
        }
        fake_sound.changed.notify_all();
    },
    [] {
        std::lock_guard<std::mutex> guard(fake_sound.lock);
        ++fake_sound.close_calls;
        if (fake_sound.in_use) fake_sound.closed_in_use = true;
    },
    [](int level) {
        std::lock_guard<std::mutex> guard(fake_sound.lock);
        fake_sound.mixer_levels.push_back(level);
        return fake_sound.mixer_opens ? 1 : 0;
    },
};
