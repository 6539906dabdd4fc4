// The sound and mixer devices the output uses, replaceable for tests.
#include <atomic>

#include "platform/platform.h"

namespace {

constexpr SoundDevice platform_devices{
    platform_sound_open, platform_sound_fragments, platform_sound_wait, platform_sound_write,
    platform_sound_wake, platform_sound_close,     platform_mixer_set,
};

// Read by the sound thread, set by the main thread while no thread runs.
std::atomic<const SoundDevice*> chosen{&platform_devices};

}  // namespace

const SoundDevice& platform_sound_device() {
    return *chosen.load(std::memory_order_acquire);
}

void platform_set_sound_device(const SoundDevice* device) {
    chosen.store(device ? device : &platform_devices, std::memory_order_release);
}
