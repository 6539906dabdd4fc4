// The 320x240 16-bit screen for in-process tests, on SDL's dummy video driver.
#pragma once

// Opens the display once (it then stays open for the test program) and keeps
// its surface in video_screen; true when it is there.
bool open_test_screen();
