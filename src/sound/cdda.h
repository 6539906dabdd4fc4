// CD audio from MP3 files.
#pragma once

void cdda_init();
void cdda_close();
void cdda_stop();
void cdda_poll();
void cdda_command();
