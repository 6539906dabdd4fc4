// Running the program (or a tool) as a process from a test.
#pragma once
#include <string>
#include <vector>

struct ProcessResult {
    int status = -1;     // exit status, or 128 + signal
    std::string output;  // standard output and standard error, interleaved
    bool timed_out = false;
};

struct ProcessOptions {
    std::string cwd;
    std::vector<std::string> env;  // extra "NAME=value" entries
    // When this text appears in the output, send the signal once.
    std::string signal_on;
    int signal = 0;
    int timeout_ms = 30000;
};

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options);
