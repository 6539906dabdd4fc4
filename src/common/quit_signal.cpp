#include "common/quit_signal.h"

#include <signal.h>

#include <initializer_list>

#include "common/machine_values.h"

volatile std::sig_atomic_t quit_signal = 0;

namespace {

extern "C" void note_quit(int) {
    quit_signal = 1;
}

}  // namespace

void quit_signals_install() {
    struct sigaction action {};
    action.sa_handler = note_quit;
    sigemptyset(&action.sa_mask);
    // Interrupted file reads and writes carry on: the request is seen at
    // the next wait.
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
    std::signal(SIGXFSZ, SIG_IGN);
}

void quit_request() {
    quit_signal = 1;
}

bool quit_if_signalled() {
    if (!quit_signal) return false;
    request_stop();
    return true;
}
