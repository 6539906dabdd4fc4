// Sound output stand-in: the volume is kept; no device is opened yet.
#include "sound/sound.h"

#include <algorithm>

#include "platform/platform.h"

namespace {
int32_t volume = 50;
int sound_enabled = 0;
}  // namespace

int sound_start() {
    return 0;
}
void sound_mute(int mode) {
    if (mode == 0)
        sound_enabled = 1;
    else if (mode == 2)
        sound_enabled = !sound_enabled;
    else
        sound_enabled = 0;
}
void sound_stop() {}
void set_volume(int32_t level) {
    volume = std::clamp(level, 0, 90);
    platform_mixer_set(volume);
}
int32_t get_volume() {
    return volume;
}
