// Running the program (or a tool) as a process from a test.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct ProcessResult {
    int status = -1;     // exit status, or 128 + signal
    std::string output;  // standard output and standard error, interleaved
    bool timed_out = false;
};

struct ProcessOptions {
    std::string cwd;
    std::vector<std::string> env;  // "NAME=value" to set, "NAME" to unset
    // When this text first appears in the output, run the action once.
    std::string trigger_on;
    std::function<void(pid_t)> trigger;
    int timeout_ms = 30000;
};

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options);
