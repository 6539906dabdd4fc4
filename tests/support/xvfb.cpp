#include "support/xvfb.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

bool tool_available(const std::string& name) {
    std::string cmd = "command -v " + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

Xvfb::Xvfb(const std::string& size) {
    if (!tool_available("Xvfb")) return;
    // One X server at a time among the test processes: servers started side by
    // side on a loaded machine were seen to refuse their first clients. The
    // lock is held until this server has ended.
    lock_fd = open("/tmp/kelvo-tests-xvfb.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock_fd >= 0) flock(lock_fd, LOCK_EX);
    // Each test process asks for display numbers of its own, starting at one
    // taken from its process id: a number a server has just given up is not
    // taken again at once (a client could still reach the old server on it).
    const int first = 100 + static_cast<int>(getpid() % 800) * 8;
    for (int number = first; number < first + 8 && display.empty(); ++number) {
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string name = ":" + std::to_string(number);
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", name.c_str(), "-displayfd", fd.c_str(), "-screen", "0",
                   size.c_str(), "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The server writes its display number once it accepts connections,
        // and closes the pipe without a word when the number is taken.
        char buf[32] = {};
        ssize_t n = read(fds[0], buf, sizeof buf - 1);
        close(fds[0]);
        if (n > 0) {
            display = ":" + std::to_string(std::atoi(buf));
            // Ready only once a client is served: on a loaded machine the first
            // connections were seen refused after the number came.
            const std::string probe =
                "DISPLAY=" + display + " xdotool getdisplaygeometry >/dev/null 2>&1";
            bool served = false;
            for (int i = 0; i < 100 && !served; ++i) {
                served = std::system(probe.c_str()) == 0;
                if (!served) usleep(20 * 1000);
            }
            if (!served) display.clear();
        } else {
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
}

Xvfb::~Xvfb() {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    if (lock_fd >= 0) close(lock_fd);  // and with it the lock
}

void Xvfb::press_key(const std::string& window_title, const std::string& key) const {
    if (display.empty()) return;
    std::string cmd = "DISPLAY=" + display + " timeout 20 xdotool search --sync --name '" +
                      window_title + "' windowfocus --sync key " + key + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) {
        // See the header: the key may well have arrived.
    }
}

std::string Xvfb::window_size(const std::string& window_title) const {
    if (display.empty()) return "";
    std::string cmd = "DISPLAY=" + display + " timeout 20 xdotool search --sync --name '" +
                      window_title + "' getwindowgeometry 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "";
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    // "  Geometry: 640x480"
    const size_t at = out.find("Geometry: ");
    if (at == std::string::npos) return "";
    const size_t end = out.find('\n', at);
    return out.substr(at + 10, end == std::string::npos ? std::string::npos : end - at - 10);
}

bool process_running(pid_t pid) {
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    int id = 0;
    char name[256] = {};
    char state = 0;
    int n = std::fscanf(f, "%d %255s %c", &id, name, &state);
    std::fclose(f);
    return n == 3 && state != 'Z' && state != 'X';
}
