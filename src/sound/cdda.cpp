// CD audio stand-in until MP3 playback lands.
#include "sound/cdda.h"

#include <algorithm>

void cdda_init() {}
void cdda_close() {}
void cdda_stop() {}
void cdda_poll() {}
void cdda_command() {}
void cdda_fill(int16_t* left, int16_t* right, int n) {
    std::fill(left, left + n, int16_t{0});
    std::fill(right, right + n, int16_t{0});
}
