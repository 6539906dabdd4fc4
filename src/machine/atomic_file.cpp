#include "machine/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>

namespace {

constexpr int MAX_LINKS = 40;  // as the kernel allows when it follows a path

// The file a path finally names, following symbolic links one by one (a
// link that names a file not there yet gives that file). Empty, with errno
// ELOOP, for a chain of links without end.
std::string follow_links(std::string path) {
    for (int hops = 0; hops < MAX_LINKS; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::array<char, PATH_MAX> target;
        ssize_t n = readlink(path.c_str(), target.data(), target.size() - 1);
        if (n <= 0) return path;
        std::string next(target.data(), static_cast<size_t>(n));
        if (next[0] != '/') {
            size_t slash = path.rfind('/');
            next = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + next;
        }
        path = next;
    }
    errno = ELOOP;
    return {};
}

bool write_all(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Copies what the file old_fd holds from offset on to fd.
bool copy_rest(int old_fd, off_t offset, int fd) {
    std::array<char, 8192> buffer;
    for (;;) {
        ssize_t n = pread(old_fd, buffer.data(), buffer.size(), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!write_all(fd, buffer.data(), static_cast<size_t>(n))) return false;
        offset += n;
    }
}

}  // namespace

int write_file_atomically(const std::string& path, const void* data, size_t size, bool keep_rest) {
    const std::string target = follow_links(path);
    if (target.empty()) return 0;

    struct stat old {};
    const bool exists = stat(target.c_str(), &old) == 0;
    if (exists) {
        // Only ordinary files are replaced, and only when they could be
        // written in place too.
        if (!S_ISREG(old.st_mode)) {
            errno = EINVAL;
            return 0;
        }
        if (access(target.c_str(), W_OK) != 0) return 0;
    }
    int old_fd = -1;
    if (exists && keep_rest && old.st_size > static_cast<off_t>(size)) {
        old_fd = open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (old_fd < 0) return 0;
    }

    std::string temp = target + ".tmp-XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        const int error = errno;
        if (old_fd >= 0) close(old_fd);
        errno = error;
        return 0;
    }
    bool ok = write_all(fd, data, size);
    if (ok && old_fd >= 0) ok = copy_rest(old_fd, static_cast<off_t>(size), fd);
    if (ok && fsync(fd) != 0) ok = false;
    if (ok) {
        // mkstemp makes the file 0600: an existing file keeps its own
        // permissions and owner, a new one is the user's ordinary file.
        if (exists) {
            if (fchown(fd, old.st_uid, old.st_gid) != 0) {
                // Only the owner's group or root may give it away: it stays ours.
            }
            fchmod(fd, old.st_mode & 07777);
        } else {
            fchmod(fd, 0644);
        }
    }
    int error = ok ? 0 : errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) unlink(temp.c_str());
    if (old_fd >= 0) close(old_fd);
    errno = error;
    return ok ? 1 : 0;
}
