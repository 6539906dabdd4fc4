// SIGTERM, SIGINT and SIGHUP ask the program to end. The handler only notes
// the request; every place that waits on the user (the button poll of the
// browser and of each frame, the message screen) then ends the program
// through the exit handler, which saves the memory card.
#pragma once
#include <csignal>

extern volatile std::sig_atomic_t quit_signal;

// Installs the handler (before SDL starts, so that SDL keeps its own away)
// and ignores SIGXFSZ, so that a file that outgrows its limit is a write
// error the writer cleans up after instead of the end of the process.
void quit_signals_install();
// Ends the process (status 0, through the exit handler) when a signal asked for it.
void quit_if_signalled();
