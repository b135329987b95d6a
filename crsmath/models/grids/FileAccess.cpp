/*
 * Turns POSIX calls into result codes for plain files, shared memory mappings and a chain of files
 * addressed as one. os_file holds the descriptor and the name, and open_os fills its state only
 * once the system call has succeeded. mmap_file builds on that state: it opens the descriptor
 * first, then maps the file, and drops the view before the descriptor is closed. multifile
 * forwards to the os_file parts it owns, using part sizes cached at open, with one lock guarding
 * its position and transfers. Reads, writes and size queries before a successful open answer
 * kFileNotOpen in os_file and mmap_file.
 */
#include "grids/FileAccess.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace SpacialReferencing {

namespace {

// Must run directly after the failing call, before anything else can change errno. An errno of 0
// becomes EIO, so a failure can never be mistaken for kFileDone, which is 0.
std::int32_t lastError() { return errno != 0 ? errno : EIO; }

// Reads or writes all of length bytes, retrying interrupted and partial calls.
template <class Op>
std::int32_t transferAll(Op&& op, std::size_t length) {
    // op gets the bytes already moved and the bytes still missing. For a length of 100 where the
    // first call moves 60, the second is op(60, 40). A length of 0 succeeds without calling op.
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = op(done, length - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        // Zero bytes means end of file for a read. Bytes moved before it stay in the caller's
        // buffer, though the result is kFileIncomplete.
        if (n == 0) return kFileIncomplete;
        done += static_cast<std::size_t>(n);
    }
    return kFileDone;
}

}  // namespace

// snprintf cuts a text that is too long and still terminates it. Codes without a text of their own
// are printed as a number, so ENOENT gives "Error code 2".
char* file::error_text(std::int32_t code, char* buffer, std::size_t length) {
    if (buffer == nullptr || length == 0) return buffer;
    switch (code) {
        case kFileDone:
            std::snprintf(buffer, length, "%s", "Ok");
            break;
        case kFileIncomplete:
            std::snprintf(buffer, length, "%s", "Operation not completly finished");
            break;
        case kFileNotOpen:
            std::snprintf(buffer, length, "%s", "File not opened");
            break;
        default:
            std::snprintf(buffer, length, "Error code %u", static_cast<unsigned>(code));
            break;
    }
    return buffer;
}

// ---------------------------------------------------------------- os_file

os_file::os_file(const char* fileName) {
    if (fileName != nullptr) name_ = std::make_unique<std::string>(fileName);
}

os_file::~os_file() { os_file::close(); }

// Closes whatever this object still has open, then opens name_. A failed open therefore leaves the
// object closed, not on its previous descriptor.
std::int32_t os_file::open_os(std::int32_t access, std::int32_t flags) {
    if (opened_) close();
    if (!name_) return ENOENT;
    int mode = access == kAccessRead ? O_RDONLY : access == kAccessWrite ? O_WRONLY : O_RDWR;
    // The low two bits choose creation and are independent of the hints. Flags of 0x0B, for
    // instance, are create or truncate (3) plus the random hint (8).
    switch (flags & 3) {
        case 1:
            mode |= O_TRUNC;
            break;
        case 2:
            mode |= O_CREAT;
            break;
        case 3:
            mode |= O_CREAT | O_TRUNC;
            break;
        default:
            break;
    }
    if (flags & kHintWriteThrough) mode |= O_DSYNC;
    // Keeps the descriptor from leaking into programs this process starts with exec.
    mode |= O_CLOEXEC;
    int fd;
    do {
        // The 0666 permissions matter only when O_CREAT makes a new file, and the process umask
        // still reduces them. A signal can interrupt the open, hence the loop.
        fd = ::open(name_->c_str(), mode, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return lastError();
    // Sharing bits have no counterpart in POSIX; the caching hint becomes advice.
    ::posix_fadvise(fd, 0, 0, (flags & kHintRandom) ? POSIX_FADV_RANDOM : POSIX_FADV_SEQUENTIAL);
    handle_ = fd;
    access_ = access;
    flags_ = flags;
    opened_ = true;
    return kFileDone;
}

std::int32_t os_file::open(std::int32_t access, std::int32_t flags) { return open_os(access, flags); }

std::int32_t os_file::close() {
    if (!opened_) return kFileDone;
    // The state is cleared before the system call, so the descriptor is given up even when ::close
    // reports an error. A second close then does nothing, where closing the same number again
    // could hit a descriptor opened elsewhere meanwhile.
    opened_ = false;
    const int fd = handle_;
    handle_ = -1;
    return ::close(fd) == 0 ? kFileDone : lastError();
}

// Advances the descriptor's own position, which write, seek and tell share. read_at and write_at
// use pread and pwrite and leave that position alone.
std::int32_t os_file::read(void* buffer, std::size_t length) {
    if (!opened_) return kFileNotOpen;
    auto* out = static_cast<char*>(buffer);
    return transferAll([&](std::size_t done, std::size_t rest) { return ::read(handle_, out + done, rest); }, length);
}

std::int32_t os_file::read_at(std::uint64_t position, void* buffer, std::size_t length) {
    if (!opened_) return kFileNotOpen;
    auto* out = static_cast<char*>(buffer);
    return transferAll([&](std::size_t done,
                           std::size_t rest) { return ::pread(handle_, out + done, rest, static_cast<off_t>(position + done)); },
                       length);
}

std::int32_t os_file::write(const void* buffer, std::size_t length) {
    if (!opened_) return kFileNotOpen;
    const auto* in = static_cast<const char*>(buffer);
    return transferAll([&](std::size_t done, std::size_t rest) { return ::write(handle_, in + done, rest); }, length);
}

std::int32_t os_file::write_at(std::uint64_t position, const void* buffer, std::size_t length) {
    if (!opened_) return kFileNotOpen;
    const auto* in = static_cast<const char*>(buffer);
    return transferAll([&](std::size_t done,
                           std::size_t rest) { return ::pwrite(handle_, in + done, rest, static_cast<off_t>(position + done)); },
                       length);
}

std::int32_t os_file::seek(std::uint64_t position) {
    if (!opened_) return kFileNotOpen;
    // Seeking past the end is accepted here. It shows up later, as kFileIncomplete on a read or as
    // a zero-filled gap on a write.
    return ::lseek(handle_, static_cast<off_t>(position), SEEK_SET) < 0 ? lastError() : kFileDone;
}

std::int32_t os_file::tell(std::uint64_t* position) {
    if (!opened_) return kFileNotOpen;
    const off_t at = ::lseek(handle_, 0, SEEK_CUR);
    if (at < 0) return lastError();
    if (position != nullptr) *position = static_cast<std::uint64_t>(at);
    return kFileDone;
}

std::int32_t os_file::flush() {
    if (!opened_) return kFileNotOpen;
    if (access_ == kAccessRead) return kFileDone;
    return ::fdatasync(handle_) == 0 ? kFileDone : lastError();
}

std::int32_t os_file::remove() {
    // close is virtual, so a mapped file loses its view here as well.
    close();
    if (!name_) return ENOENT;
    return ::unlink(name_->c_str()) == 0 ? kFileDone : lastError();
}

const char* os_file::name() const { return name_ ? name_->c_str() : nullptr; }

// Closes the file first in every case, even when the name does not change, so callers must open it
// again. A null name only makes the object forget its name; the file on disk stays.
std::int32_t os_file::rename(const char* newName) {
    close();
    if (newName == nullptr) {
        name_.reset();
        return kFileDone;
    }
    if (name_ && *name_ == newName) return kFileDone;
    // Without a stored name there is nothing to move and the new name is simply adopted. If the
    // system refuses, the old name is kept.
    if (name_ && ::rename(name_->c_str(), newName) != 0) return lastError();
    name_ = std::make_unique<std::string>(newName);
    return kFileDone;
}

std::int32_t os_file::size(std::uint64_t* size) {
    if (!opened_) return kFileNotOpen;
    struct stat info {};
    if (::fstat(handle_, &info) != 0) return lastError();
    if (size != nullptr) *size = static_cast<std::uint64_t>(info.st_size);
    return kFileDone;
}

std::int32_t os_file::resize(std::uint64_t size) {
    if (!opened_) return kFileNotOpen;
    return ::ftruncate(handle_, static_cast<off_t>(size)) == 0 ? kFileDone : lastError();
}

// ---------------------------------------------------------------- mmap_file

mmap_file::~mmap_file() { mmap_file::close(); }

// Needs an open handle_, access_ already set, a length above 0 and no current view, since view_ is
// overwritten. MAP_SHARED makes changes in a writable view reach the file itself.
std::int32_t mmap_file::map(std::uint64_t length) {
    const int protection = access_ == kAccessRead ? PROT_READ : PROT_READ | PROT_WRITE;
    void* view = ::mmap(nullptr, static_cast<std::size_t>(length), protection, MAP_SHARED, handle_, 0);
    if (view == MAP_FAILED) return lastError();
    view_ = static_cast<std::uint8_t*>(view);
    mappedSize_ = length;
    return kFileDone;
}

void mmap_file::unmap() noexcept {
    if (view_ != nullptr) ::munmap(view_, static_cast<std::size_t>(mappedSize_));
    view_ = nullptr;
    mappedSize_ = 0;
}

std::int32_t mmap_file::open(std::int32_t access, std::int32_t flags) {
    if (opened_) close();
    // A shared writable mapping needs a descriptor that can also read.
    std::int32_t result = open_os(access == kAccessWrite ? kAccessReadWrite : access, flags);
    if (result != kFileDone) return result;
    // For a write-only request open_os has just recorded kAccessReadWrite; the access the caller
    // asked for is put back.
    access_ = access;
    std::uint64_t fileSize = 0;
    result = os_file::size(&fileSize);
    if (result == kFileDone) {
        // With a 100 byte file and a minimum of 4096, a writable open grows the file and maps 4096
        // bytes, while a read-only open maps 100.
        std::uint64_t length = std::max(fileSize, minimumSize_);
        // Pages past the end of a file cannot be read; a read-only view keeps to it,
        // a writable one extends the file (the system fills the new part with zeros).
        if (length > fileSize) {
            if (access == kAccessRead) {
                length = fileSize;
            } else if (::ftruncate(handle_, static_cast<off_t>(length)) != 0) {
                result = lastError();
            }
        }
        // mmap rejects a length of 0, so an empty file without a usable minimum answers
        // kFileIncomplete and is closed again.
        if (result == kFileDone) result = length == 0 ? kFileIncomplete : map(length);
    }
    if (result != kFileDone) os_file::close();
    return result;
}

std::int32_t mmap_file::close() {
    unmap();
    return os_file::close();
}

std::int32_t mmap_file::flush() {
    if (!opened_) return kFileNotOpen;
    if (view_ == nullptr || access_ == kAccessRead) return kFileDone;
    return ::msync(view_, static_cast<std::size_t>(mappedSize_), MS_SYNC) == 0 ? kFileDone : lastError();
}

std::int32_t mmap_file::size(std::uint64_t* size) {
    if (!opened_) return kFileNotOpen;
    if (size != nullptr) *size = mappedSize_;
    return kFileDone;
}

// Growing may move the view, so pointers taken earlier from data() or mutableData() are invalid
// afterwards.
std::int32_t mmap_file::resize(std::uint64_t size) {
    if (!opened_) return kFileNotOpen;
    if (size <= mappedSize_) return kFileDone;
    if (access_ == kAccessRead) return EBADF;
    unmap();
    std::int32_t result = ::ftruncate(handle_, static_cast<off_t>(size)) == 0 ? kFileDone : lastError();
    if (result == kFileDone) result = map(size);
    // The old view is already gone at this point, so a failed growth closes the file instead of
    // leaving it open without a view.
    if (result != kFileDone) os_file::close();
    return result;
}

// ---------------------------------------------------------------- multifile

multifile::multifile(std::vector<std::unique_ptr<os_file>> parts) : parts_(std::move(parts)) {
    partSizes_.assign(parts_.size(), 0);
}

std::int32_t multifile::refreshSizes() {
    totalSize_ = 0;
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        const std::int32_t result = parts_[i]->size(&partSizes_[i]);
        if (result != kFileDone) return result;
        totalSize_ += partSizes_[i];
    }
    return kFileDone;
}

// Expects lock_ to be held and the cached sizes to be current. With parts of 100 and 50 bytes, 30
// bytes at position 90 become 10 bytes at 90 in the first part and 20 bytes at 0 in the second.
std::int32_t multifile::transfer(bool writing, std::uint64_t position, void* buffer, std::size_t length) {
    if (parts_.empty()) return kFileNotOpen;
    auto* bytes = static_cast<char*>(buffer);
    std::uint64_t start = 0;
    for (std::size_t i = 0; i < parts_.size() && length > 0; ++i) {
        const bool last = i + 1 == parts_.size();
        const std::uint64_t end = start + partSizes_[i];
        if (position < end || last) {
            // The last part takes whatever runs past the known end (writes grow it).
            const std::uint64_t local = position - start;
            const std::size_t chunk = last ? length : static_cast<std::size_t>(std::min<std::uint64_t>(length, end - position));
            const std::int32_t result =
                writing ? parts_[i]->write_at(local, bytes, chunk) : parts_[i]->read_at(local, bytes, chunk);
            if (result != kFileDone) return result;
            bytes += chunk;
            position += chunk;
            length -= chunk;
            // Writing 30 bytes at position 140 of those parts ends at local offset 70, so the last
            // part is recorded as 70 bytes and the total rises from 150 to 170.
            if (writing && last && local + chunk > partSizes_[i]) {
                totalSize_ += local + chunk - partSizes_[i];
                partSizes_[i] = local + chunk;
            }
        }
        start = end;
    }
    return length == 0 ? kFileDone : kFileIncomplete;
}

std::int32_t multifile::read(void* buffer, std::size_t length) {
    std::lock_guard guard(lock_);
    const std::int32_t result = transfer(false, position_, buffer, length);
    // The position moves only after a complete transfer, so a failed read can be repeated from the
    // same place.
    if (result == kFileDone) position_ += length;
    return result;
}

std::int32_t multifile::read_at(std::uint64_t position, void* buffer, std::size_t length) {
    std::lock_guard guard(lock_);
    return transfer(false, position, buffer, length);
}

std::int32_t multifile::write(const void* buffer, std::size_t length) {
    std::lock_guard guard(lock_);
    // The cast only lets reads and writes share transfer; when writing, the buffer is passed on to
    // write_at as const.
    const std::int32_t result = transfer(true, position_, const_cast<void*>(buffer), length);
    if (result == kFileDone) position_ += length;
    return result;
}

std::int32_t multifile::write_at(std::uint64_t position, const void* buffer, std::size_t length) {
    std::lock_guard guard(lock_);
    return transfer(true, position, const_cast<void*>(buffer), length);
}

std::int32_t multifile::seek(std::uint64_t position) {
    std::lock_guard guard(lock_);
    position_ = position;
    return kFileDone;
}

std::int32_t multifile::tell(std::uint64_t* position) {
    std::lock_guard guard(lock_);
    if (position != nullptr) *position = position_;
    return kFileDone;
}

std::int32_t multifile::flush() {
    for (auto& part : parts_) {
        if (const std::int32_t result = part->flush(); result != kFileDone) return result;
    }
    return kFileDone;
}

std::int32_t multifile::open(std::int32_t access, std::int32_t flags) { return open_os(access, flags); }

std::int32_t multifile::open_os(std::int32_t access, std::int32_t flags) {
    std::lock_guard guard(lock_);
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        const std::int32_t result = parts_[i]->open_os(access, flags);
        if (result != kFileDone) {
            // Part i failed to open and holds nothing, so only the parts before it need closing.
            for (std::size_t k = 0; k < i; ++k) parts_[k]->close();
            return result;
        }
    }
    position_ = 0;
    return refreshSizes();
}

std::int32_t multifile::close() {
    for (auto& part : parts_) {
        if (const std::int32_t result = part->close(); result != kFileDone) return result;
    }
    return kFileDone;
}

std::int32_t multifile::remove() {
    for (auto& part : parts_) {
        if (const std::int32_t result = part->remove(); result != kFileDone) return result;
    }
    return kFileDone;
}

const char* multifile::name() const { return parts_.empty() ? nullptr : parts_.front()->name(); }

std::int32_t multifile::rename(const char* newName) {
    if (newName != nullptr && parts_.size() > 1) return EINVAL;
    for (auto& part : parts_) {
        if (const std::int32_t result = part->rename(newName); result != kFileDone) return result;
    }
    return kFileDone;
}

std::int32_t multifile::size(std::uint64_t* size) {
    std::lock_guard guard(lock_);
    // Asks the parts again, which also renews the cached sizes that transfer relies on.
    const std::int32_t result = refreshSizes();
    if (result == kFileDone && size != nullptr) *size = totalSize_;
    return result;
}

std::int32_t multifile::resize(std::uint64_t size) {
    std::lock_guard guard(lock_);
    if (parts_.empty()) return kFileNotOpen;
    // Only the last part can change size. With parts of 100 and 50 bytes, a new size of 180 makes
    // the last one 80, 100 empties it, and 99 is refused because it would cut into the first.
    const std::uint64_t before = totalSize_ - partSizes_.back();
    if (size < before) return EINVAL;
    const std::int32_t result = parts_.back()->resize(size - before);
    if (result == kFileDone) {
        partSizes_.back() = size - before;
        totalSize_ = size;
    }
    return result;
}

// ---------------------------------------------------------------- console

void console::print(const char* format, std::va_list arguments) {
    std::vprintf(format, arguments);
    // Shows a prompt without a line end before read_line starts waiting.
    std::fflush(stdout);
}

bool console::read_line(char* buffer, std::size_t length) {
    if (buffer == nullptr || length == 0) return false;
    // fgets takes an int, hence the cap on the length. A line longer than the buffer is not lost:
    // its rest comes with the next call.
    if (std::fgets(buffer, static_cast<int>(std::min<std::size_t>(length, 1 << 30)), stdin) == nullptr) {
        buffer[0] = '\0';
        return false;
    }
    // Cuts at the first carriage return or line feed, so "abc\r\n" ends at index 3. Without
    // either, strcspn gives the index of the existing terminator and nothing changes.
    buffer[std::strcspn(buffer, "\r\n")] = '\0';
    return true;
}

console& defaultConsole() {
    // Built on the first call, which the language makes safe across threads; later calls return
    // the same object.
    static console instance;
    return instance;
}

}  // namespace SpacialReferencing
