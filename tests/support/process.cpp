/*
 * Runs a child process with its output and errors sent into one pipe, and collects them until the
 * pipe closes or the time is up. The parent then reaps the child and turns its wait status into
 * one number.
 */
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

namespace {
long now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}
}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options) {
    ProcessResult result;
    int fds[2];
    if (pipe(fds) != 0) return result;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        // Leaving by _exit keeps the child from running the exit handlers and flushing the stdio
        // buffers it inherited from the test.
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
        for (const auto& e : options.env) {
            if (e.find('=') == std::string::npos) unsetenv(e.c_str());
            else putenv(const_cast<char*>(e.c_str()));
        }
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // execv does not search PATH, so argv[0] must be a path.
        execv(args[0], args.data());
        _exit(127);
    }
    // While the parent held its own write end, read would never report end of file.
    close(fds[1]);
    long deadline = now_ms() + options.timeout_ms;
    bool triggered = false;
    char buf[4096];
    for (;;) {
        long left = deadline - now_ms();
        if (left <= 0) {
            result.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(left));
        if (r <= 0) continue;
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        result.output.append(buf, static_cast<size_t>(n));
        if (!triggered && options.trigger && !options.trigger_on.empty() &&
            result.output.find(options.trigger_on) != std::string::npos) {
            triggered = true;
            options.trigger(pid);
        }
    }
    close(fds[0]);
    int status = 0;
    // After a timeout this reaps the killed child, whose status becomes 128 + 9 = 137.
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.status = 128 + WTERMSIG(status);
    return result;
}
