#include "core/ProjectLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace qvx {

namespace {

// "4711 host" as the holder wrote it; empty when unreadable.
std::string ReadHolder(int fd, long& pid) {
    char buf[256];
    const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    pid = 0;
    if (n <= 0) return {};
    buf[n] = 0;
    std::string text(buf, static_cast<size_t>(n));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    pid = std::strtol(text.c_str(), nullptr, 10);
    const size_t blank = text.find(' ');
    if (pid <= 0) return {};
    return "process " + std::to_string(pid) + (blank == std::string::npos ? std::string() : " on " + text.substr(blank + 1));
}

bool SameFile(int fd, const std::string& path) {
    struct stat a {
    }, b{};
    return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::string ProjectLockPath(const std::string& projectPath) { return projectPath + ".lock"; }

std::unique_ptr<TProjectLock> TProjectLock::Acquire(const std::string& projectPath, std::string& heldBy) {
    heldBy.clear();
    const std::string path = ProjectLockPath(projectPath);
    // A holder that ends removes the file; one opened just before goes stale
    // and is opened anew.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return std::unique_ptr<TProjectLock>(new TProjectLock({}, -1));
        int rc;
        while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (rc != 0) {
            long pid = 0;
            heldBy = ReadHolder(fd, pid);
            if (heldBy.empty()) heldBy = "another program";
            ::close(fd);
            return nullptr;
        }
        if (!SameFile(fd, path)) {
            ::close(fd);
            continue;
        }
        char host[128] = "";
        ::gethostname(host, sizeof host - 1);
        const std::string text = std::to_string(::getpid()) + " " + host + "\n";
        if (::ftruncate(fd, 0) == 0) {
            const ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
            (void)written;  // the name is for the message; the lock holds without it
        }
        return std::unique_ptr<TProjectLock>(new TProjectLock(path, fd));
    }
    return std::unique_ptr<TProjectLock>(new TProjectLock({}, -1));
}

bool TProjectLock::HeldElsewhere(const std::string& projectPath, std::string& heldBy) {
    heldBy.clear();
    const int fd = ::open(ProjectLockPath(projectPath).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool held = false;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        long pid = 0;
        heldBy = ReadHolder(fd, pid);
        // This program's own lock of the open project is no other holder.
        held = pid != static_cast<long>(::getpid());
        if (held && heldBy.empty()) heldBy = "another program";
    } else {
        ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    return held;
}

TProjectLock::~TProjectLock() {
    if (fd_ < 0) return;
    // Removed while still held, so that no one locks a file about to go.
    ::unlink(path_.c_str());
    ::close(fd_);
}

}  // namespace qvx
