#include "utils/DurableReplace.h"

#include "utils/IoFault.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace durable {
namespace fs = std::filesystem;

namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

fs::path FolderOf(const fs::path& file) {
    const fs::path parent = file.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

bool WriteAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        if (iofault::Fails(iofault::Op::Write)) {
            errno = EIO;
            return false;
        }
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Opens path with flags, writes bytes whole and closes it; false with ec set.
bool WriteOpened(const fs::path& path, int flags, std::string_view bytes, std::error_code& ec) {
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        ec = LastError();
        return false;
    }
    bool ok = WriteAll(fd, bytes);
    if (!ok) ec = LastError();
    if (::close(fd) != 0 && ok) {
        ec = LastError();
        ok = false;
    }
    return ok;
}

}  // namespace

bool SyncFile(const fs::path& file, std::error_code& ec) noexcept {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ec = LastError();
        return false;
    }
    if (iofault::Fails(iofault::Op::Sync)) {
        ::close(fd);
        ec = std::make_error_code(std::errc::io_error);
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    if (!ok) ec = LastError();
    ::close(fd);
    return ok;
}

bool SyncFolder(const fs::path& folder, std::error_code& ec) noexcept {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        ec = LastError();
        return false;
    }
    // Some file systems refuse fsync on a folder (EINVAL); their renames are
    // then as durable as they can be made.
    if (iofault::Fails(iofault::Op::Sync)) {
        ::close(fd);
        ec = std::make_error_code(std::errc::io_error);
        return false;
    }
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    if (!ok) ec = LastError();
    ::close(fd);
    return ok;
}

namespace {
std::atomic<LinkRule> g_linkRule{LinkRule::Follow};
}  // namespace

void SetLinkRule(LinkRule rule) noexcept { g_linkRule.store(rule); }
LinkRule CurrentLinkRule() noexcept { return g_linkRule.load(); }

fs::path FinalTarget(const fs::path& path) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    for (int i = 0; i < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++i) {
        const fs::path to = fs::read_symlink(p, ec);
        if (ec) break;
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    // the folders on the way resolved too; a name not yet made stays as it is
    const fs::path resolved = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : resolved;
}

fs::path CheckReplaceable(const fs::path& path) {
    std::error_code ec;
    fs::path file = path;
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
        if (CurrentLinkRule() == LinkRule::Refuse)
            throw std::system_error(std::make_error_code(std::errc::too_many_symbolic_link_levels),
                                    path.string() + " is a symbolic link, which is not followed here");
        // The link stays; the file it names (existing or not) is what changes.
        file = FinalTarget(path);
    }
    const fs::file_status st = fs::status(file, ec);
    if (fs::exists(st) && !fs::is_regular_file(st))
        throw std::system_error(std::make_error_code(std::errc::invalid_argument), path.string() + " is not a regular file");
    return file;
}

Replacement::Replacement(fs::path target, bool create, unsigned mode) : target_(CheckReplaceable(target)) {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const uint64_t r = (static_cast<uint64_t>(rd()) << 32) | rd();
        fs::path candidate = target_;
        candidate += ".tmp-" + std::to_string(r);
        if (!create) {
            std::error_code ec;
            if (fs::exists(fs::symlink_status(candidate, ec))) continue;
            temp_ = std::move(candidate);
            return;
        }
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd >= 0) {
            // The lock says "a writer lives"; a cleaner that took the file
            // between its creation and the lock has removed it: try again.
            struct stat held {
            }, named{};
            if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &held) != 0 || ::lstat(candidate.c_str(), &named) != 0 ||
                held.st_ino != named.st_ino || held.st_dev != named.st_dev) {
                ::close(fd);
                continue;
            }
            lock_ = fd;
            temp_ = std::move(candidate);
            return;
        }
        if (errno != EEXIST) throw std::system_error(LastError(), "Can't create " + candidate.string());
    }
    throw std::system_error(std::make_error_code(std::errc::file_exists), "Can't create a file beside " + target_.string());
}

Replacement::~Replacement() {
    if (!committed_ && !temp_.empty()) {
        std::error_code ec;
        fs::remove(temp_, ec);
    }
    if (lock_ >= 0) ::close(lock_);
}

bool Replacement::Commit(std::error_code& ec) noexcept {
    ec.clear();
    if (!SyncFile(temp_, ec)) return false;
    if (iofault::Fails(iofault::Op::Rename)) {
        ec = std::make_error_code(std::errc::io_error);
        return false;
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        ec = LastError();
        return false;
    }
    committed_ = true;
    if (lock_ >= 0) {
        ::close(lock_);
        lock_ = -1;
    }
    // The new contents are in place. Should the folder refuse its sync, a
    // crash can at worst bring back the old file whole.
    std::error_code folder;
    SyncFolder(FolderOf(target_), folder);
    return true;
}

void Replacement::Commit() {
    std::error_code ec;
    if (!Commit(ec)) throw std::system_error(ec, "Can't replace " + target_.string());
}

bool ReplaceFileContents(const fs::path& target, std::string_view bytes, std::error_code& ec, unsigned mode) noexcept {
    ec.clear();
    try {
        Replacement r(target, true, mode);
        return WriteOpened(r.Path(), O_WRONLY | O_TRUNC | O_CLOEXEC, bytes, ec) && r.Commit(ec);
    } catch (const std::system_error& e) {
        ec = e.code();
        return false;
    } catch (const std::exception&) {
        ec = std::make_error_code(std::errc::not_enough_memory);
        return false;
    }
}

bool WriteOutputFile(const fs::path& target, std::string_view bytes, std::error_code& ec, unsigned mode) noexcept {
    ec.clear();
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)))
        return WriteOpened(target, O_WRONLY | O_CLOEXEC, bytes, ec);
    return ReplaceFileContents(target, bytes, ec, mode);
}

bool MoveIntoPlace(const fs::path& from, const fs::path& target, std::error_code& ec, bool keepExisting) noexcept {
    ec.clear();
    try {
        const fs::path to = keepExisting ? target : CheckReplaceable(target);
        if (!SyncFile(from, ec)) return false;
        if (iofault::Fails(iofault::Op::Rename)) {
            ec = std::make_error_code(std::errc::io_error);
            return false;
        }
        // renameat2's RENAME_NOREPLACE: a name taken between a look and the
        // rename is never replaced
        const int moved = keepExisting ? ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE)
                                       : ::rename(from.c_str(), to.c_str());
        if (moved != 0) {
            if (errno != EXDEV) {
                ec = LastError();
                return false;
            }
            struct stat st {};
            if (keepExisting && ::lstat(to.c_str(), &st) == 0) {
                ec = std::make_error_code(std::errc::file_exists);
                return false;
            }
            Replacement part(to);
            fs::copy_file(from, part.Path(), fs::copy_options::overwrite_existing, ec);
            if (ec || !part.Commit(ec)) return false;
            std::error_code gone;
            fs::remove(from, gone);
            return true;
        }
        std::error_code folder;
        SyncFolder(FolderOf(to), folder);
        return true;
    } catch (const std::system_error& e) {
        ec = e.code();
        return false;
    } catch (const std::exception&) {
        ec = std::make_error_code(std::errc::not_enough_memory);
        return false;
    }
}

size_t RemoveDeadTemporaries(const fs::path& target, std::chrono::seconds idle) noexcept {
    size_t removed = 0;
    try {
        std::error_code ec;
        const bool folder = fs::is_directory(target, ec);
        const fs::path dir = folder ? target : FolderOf(target);
        const std::string prefix = folder ? std::string() : target.filename().string() + ".tmp-";
        const auto now = fs::file_time_type::clock::now();
        for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const std::string n = it->path().filename().string();
            const size_t at =
                folder ? n.rfind(".tmp-") : (n.compare(0, prefix.size(), prefix) == 0 ? prefix.size() - 5 : std::string::npos);
            if (at == std::string::npos || at == 0 || at + 5 == n.size() ||
                n.find_first_not_of("0123456789", at + 5) != std::string::npos)
                continue;
            std::error_code fileEc;
            if (!fs::is_regular_file(it->symlink_status(fileEc))) continue;
            const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            if (fd < 0) continue;
            // A live writer holds the lock; the lock is held here while the file goes.
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                const auto written = fs::last_write_time(it->path(), fileEc);
                if (!fileEc && now - written > idle && fs::remove(it->path(), fileEc)) ++removed;
            }
            ::close(fd);
        }
    } catch (const std::exception&) {
        // a cleaner that cannot look leaves everything as it is
    }
    return removed;
}

}  // namespace durable
