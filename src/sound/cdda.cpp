// CD audio stand-in until MP3 playback lands.
#include "sound/cdda.h"

void cdda_init() {}
void cdda_close() {}
void cdda_stop() {}
void cdda_poll() {}
void cdda_command() {}
