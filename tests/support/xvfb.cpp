#include "support/xvfb.h"

#include <fcntl.h>
#include <signal.h>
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
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", size.c_str(), "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    // The server writes its display number once it accepts connections.
    char buf[32] = {};
    ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    if (n <= 0) return;
    const int number = std::atoi(buf);
    // The number comes when the server listens; a client that connects at once
    // may still be refused on a loaded machine, so wait until a connection is
    // taken (a few milliseconds at most).
    const std::string socket_path = "/tmp/.X11-unix/X" + std::to_string(number);
    for (int i = 0; i < 500; ++i) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_path.c_str());
        const bool taken = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        if (fd >= 0) close(fd);
        if (taken) break;
        usleep(10 * 1000);
    }
    display = ":" + std::to_string(number);
}

Xvfb::~Xvfb() {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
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
