/*
 * Makes uniquely named temporary folders, removes them when their owner goes, and clears out those
 * left by processes that ended early. A TempFolder owns its path and, after Lock, an open
 * descriptor with an flock on a file inside. The kernel drops that lock when the process dies,
 * which is how RemoveDeadTempFolders tells an abandoned folder from one in use.
 */
#include "utils/TempFolder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

namespace fs = std::filesystem;

namespace utils {

fs::path MakeTempFolder(const fs::path& parent, std::string_view prefix, std::error_code& ec) noexcept {
    ec.clear();
    // A slash would place the folder somewhere other than directly in parent.
    if (prefix.find('/') != std::string_view::npos) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return {};
    }
    // Building the path allocates, and an exception must not leave a noexcept function.
    try {
        std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
        // mkdtemp replaces the six X in place, so pattern holds the real name afterwards.
        if (!::mkdtemp(pattern.data())) {
            ec.assign(errno, std::generic_category());
            return {};
        }
        return fs::path(pattern);
    } catch (const std::bad_alloc&) {
        ec = std::make_error_code(std::errc::not_enough_memory);
        return {};
    }
}

fs::path MakeTempFolder(const fs::path& parent, std::string_view prefix) {
    std::error_code ec;
    fs::path made = MakeTempFolder(parent, prefix, ec);
    if (ec) throw std::system_error(ec, "cannot make a temporary folder " + (parent / (std::string(prefix) + "XXXXXX")).string());
    return made;
}

TempFolder::TempFolder(const fs::path& parent, std::string_view prefix) : path_(MakeTempFolder(parent, prefix)) {}

namespace {

constexpr const char* kLockName = ".lock";

}  // namespace

TempFolder::~TempFolder() {
    std::error_code ec;
    if (!keep_) {
        Remove(ec);
    } else if (lock_ >= 0) {
        // A kept folder is the user's now: no cleaner takes it.
        fs::remove(path_ / kLockName, ec);
    }
    // Closed last, so the lock is still held while the folder is being removed.
    if (lock_ >= 0) ::close(lock_);
}

// The source is left with an empty path and no descriptor, so its destructor removes and closes
// nothing.
TempFolder::TempFolder(TempFolder&& other) noexcept
    : path_(std::exchange(other.path_, {})), keep_(std::exchange(other.keep_, false)), lock_(std::exchange(other.lock_, -1)) {}

TempFolder& TempFolder::operator=(TempFolder&& other) noexcept {
    if (this != &other) {
        std::error_code ec;
        // The folder held so far is settled as in the destructor before the new one is taken over.
        if (!keep_)
            Remove(ec);
        else if (lock_ >= 0)
            fs::remove(path_ / kLockName, ec);
        if (lock_ >= 0) ::close(lock_);
        path_ = std::exchange(other.path_, {});
        keep_ = std::exchange(other.keep_, false);
        lock_ = std::exchange(other.lock_, -1);
    }
    return *this;
}

bool TempFolder::Remove(std::error_code& ec) noexcept {
    ec.clear();
    if (path_.empty()) return true;
    fs::remove_all(path_, ec);
    if (ec) return false;
    // Forgotten only after success, so a failed removal can be tried again, at the latest by the
    // destructor.
    path_.clear();
    return true;
}

void TempFolder::Lock() {
    if (lock_ >= 0 || path_.empty()) return;
    const fs::path file = path_ / kLockName;
    // O_EXCL makes an existing lock file an error instead of sharing it.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
        // errno is saved before close can change it.
        const std::error_code ec(errno, std::generic_category());
        if (fd >= 0) ::close(fd);
        throw std::system_error(ec, "cannot lock " + file.string());
    }
    // The descriptor must stay open, since closing it gives up the lock.
    lock_ = fd;
}

size_t RemoveDeadTempFolders(const fs::path& parent, std::string_view prefix, std::chrono::seconds idle) noexcept {
    size_t removed = 0;
    try {
        std::error_code ec;
        const auto now = fs::file_time_type::clock::now();
        for (auto it = fs::directory_iterator(parent, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const std::string n = it->path().filename().string();
            // Matches the names made above: the prefix and the six characters from mkdtemp.
            if (n.size() != prefix.size() + 6 || n.compare(0, prefix.size(), prefix) != 0) continue;
            struct stat st {};
            // This user's real folders only: never a link, never another's.
            if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
            const fs::path lock = it->path() / kLockName;
            const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            // Folders without a lock file are left alone: those never locked and those kept by
            // their owner.
            if (fd < 0) continue;
            std::error_code fileEc;
            // Without waiting: a living owner holds the lock, the attempt fails and the folder
            // stays.
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                const auto made = fs::last_write_time(lock, fileEc);
                // Lock creates the file a moment before it locks it, so a free lock alone doesn't
                // prove the owner dead; the file must also be older than idle.
                if (!fileEc && now - made > idle) {
                    fs::remove_all(it->path(), fileEc);
                    if (!fileEc) ++removed;
                }
            }
            ::close(fd);
        }
    } catch (const std::exception&) {
        // a cleaner that cannot look leaves everything as it is
    }
    return removed;
}

}  // namespace utils
