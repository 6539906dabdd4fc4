// A virtual X display for tests that need a real window and real key presses.
#pragma once
#include <sys/types.h>

#include <string>

struct Xvfb {
    pid_t pid = -1;
    int lock_fd = -1;
    std::string display;  // ":N", empty when no server could be started
    // size: the screen, "WIDTHxHEIGHTxDEPTH".
    explicit Xvfb(const std::string& size = "640x480x16");
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    // Presses a key in the window of that title. xdotool's own status is not
    // reported: a window that closes on the key makes it complain.
    void press_key(const std::string& window_title, const std::string& key) const;
    // The size of the window of that title, "WIDTHxHEIGHT" (empty when none).
    std::string window_size(const std::string& window_title) const;
};

bool tool_available(const std::string& name);

// True while the process runs (not ended, not a zombie).
bool process_running(pid_t pid);
