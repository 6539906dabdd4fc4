// SIGTERM, SIGINT and SIGHUP ask the program to end, and so does closing the
// window. The handler only notes the request; every place that waits on the
// user (the button poll of the browser and of each frame, the message screen)
// then turns it into the frame loop's stop request and returns, and startup
// runs the exit handler, which saves the memory card, before it returns.
#pragma once
#include <csignal>

extern volatile std::sig_atomic_t quit_signal;

// Installs the handler (before SDL starts, so that SDL keeps its own away)
// and ignores SIGXFSZ, so that a file that outgrows its limit is a write
// error the writer cleans up after instead of the end of the process.
void quit_signals_install();
// The program is to end (the window was closed): noted as a signal is.
void quit_request();
// True once a signal or quit_request asked the program to end; then the
// frame loop's stop request is set too (again after each frame loop's start,
// which clears it), so that the loop returns after its frame.
bool quit_if_signalled();
