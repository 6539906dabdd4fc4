// The samples between the main thread, which renders the chip in emulated
// time, and the sound thread, which hands them to the device. One writer (the
// main thread) and one reader (the sound thread), no lock.
//
// Positions are free-running 32-bit frame counts; slot i holds frame i of the
// ring's stream as one word, the left sample in the low half. When a push would
// hold more than `limit` frames, the writer moves the read position past the
// oldest ones itself; a reader that was copying them sees its position moved
// and takes the frames again from the new one.
#pragma once
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

struct SoundRing {
    static constexpr uint32_t SIZE = 8192;  // frames; a power of two
    std::array<std::atomic<uint32_t>, SIZE> slots{};
    std::atomic<uint32_t> head{0};  // next frame to write; moved by the writer only
    std::atomic<uint32_t> tail{0};  // next frame to read
    uint32_t limit = SIZE;          // most frames held; the writer's own
};

inline uint32_t sound_ring_pack(int16_t left, int16_t right) {
    return static_cast<uint16_t>(left) | static_cast<uint32_t>(static_cast<uint16_t>(right)) << 16;
}

// Writer. `limit` is kept within 1..SIZE.
inline void sound_ring_set_limit(SoundRing& ring, uint32_t limit) {
    ring.limit = std::clamp<uint32_t>(limit, 1, SoundRing::SIZE);
}

// Writer: appends n interleaved stereo frames, dropping the oldest held ones
// (and, beyond `limit`, the oldest of these) when they do not all fit.
inline void sound_ring_push(SoundRing& ring, const int16_t* frames, int n) {
    if (n <= 0) return;
    uint32_t count = static_cast<uint32_t>(n);
    if (count > ring.limit) {
        frames += 2 * (count - ring.limit);
        count = ring.limit;
    }
    const uint32_t head = ring.head.load(std::memory_order_relaxed);
    const uint32_t end = head + count;
    // The acquire pairs with the reader's release: it has finished copying
    // the slots about to be written over.
    uint32_t tail = ring.tail.load(std::memory_order_acquire);
    while (end - tail > ring.limit) {
        if (ring.tail.compare_exchange_weak(tail, end - ring.limit, std::memory_order_acq_rel,
                                            std::memory_order_acquire))
            break;
    }
    for (uint32_t i = 0; i < count; ++i)
        ring.slots[(head + i) & (SoundRing::SIZE - 1)].store(
            sound_ring_pack(frames[2 * i], frames[2 * i + 1]), std::memory_order_relaxed);
    ring.head.store(end, std::memory_order_release);
}

// Either side: forgets every frame held.
inline void sound_ring_clear(SoundRing& ring) {
    uint32_t tail = ring.tail.load(std::memory_order_acquire);
    while (!ring.tail.compare_exchange_weak(tail, ring.head.load(std::memory_order_acquire),
                                            std::memory_order_acq_rel, std::memory_order_acquire)) {
    }
}

// Frames held at this moment.
inline uint32_t sound_ring_fill(const SoundRing& ring) {
    const uint32_t tail = ring.tail.load(std::memory_order_acquire);
    return ring.head.load(std::memory_order_acquire) - tail;
}

// Reader: drops the oldest frames until at most `keep` are held.
inline void sound_ring_trim(SoundRing& ring, uint32_t keep) {
    uint32_t tail = ring.tail.load(std::memory_order_acquire);
    for (;;) {
        const uint32_t head = ring.head.load(std::memory_order_acquire);
        if (head - tail <= keep) return;
        if (ring.tail.compare_exchange_weak(tail, head - keep, std::memory_order_acq_rel,
                                            std::memory_order_acquire))
            return;
    }
}

// Reader: takes up to n frames into out (interleaved); returns how many.
inline int sound_ring_pop(SoundRing& ring, int16_t* out, int n) {
    if (n <= 0) return 0;
    uint32_t tail = ring.tail.load(std::memory_order_acquire);
    for (;;) {
        const uint32_t head = ring.head.load(std::memory_order_acquire);
        const uint32_t count = std::min(head - tail, static_cast<uint32_t>(n));
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t v =
                ring.slots[(tail + i) & (SoundRing::SIZE - 1)].load(std::memory_order_relaxed);
            out[2 * i] = static_cast<int16_t>(v & 0xFFFF);
            out[2 * i + 1] = static_cast<int16_t>(v >> 16);
        }
        // The release lets the writer reuse the slots just copied. A failure
        // means the writer dropped frames meanwhile: copy again from there.
        if (ring.tail.compare_exchange_strong(tail, tail + count, std::memory_order_acq_rel,
                                              std::memory_order_acquire))
            return static_cast<int>(count);
    }
}
