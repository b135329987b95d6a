#include "utils/DurableReplace.h"

#include "utils/IoFault.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <random>
#include <string>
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

Replacement::Replacement(fs::path target, bool create, unsigned mode) : target_(std::move(target)) {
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
            ::close(fd);
            temp_ = std::move(candidate);
            return;
        }
        if (errno != EEXIST) throw std::system_error(LastError(), "Can't create " + candidate.string());
    }
    throw std::system_error(std::make_error_code(std::errc::file_exists), "Can't create a file beside " + target_.string());
}

Replacement::~Replacement() {
    if (committed_ || temp_.empty()) return;
    std::error_code ec;
    fs::remove(temp_, ec);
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
        const int fd = ::open(r.Path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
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
        return ok && r.Commit(ec);
    } catch (const std::system_error& e) {
        ec = e.code();
        return false;
    } catch (const std::exception&) {
        ec = std::make_error_code(std::errc::not_enough_memory);
        return false;
    }
}

}  // namespace durable
