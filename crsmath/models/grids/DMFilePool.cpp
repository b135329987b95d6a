#include "grids/DMFilePool.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "grids/FileAccess.h"
#include "grids/TileDatabase.h"
#include "utils/DurableReplace.h"

using SpacialReferencing::kAccessRead;
using SpacialReferencing::kFileDone;
using SpacialReferencing::kFileIncomplete;
using SpacialReferencing::mmap_file;
using SpacialReferencing::os_file;

namespace {

constexpr char kSqliteMagic[] = "SQLite format 3";
constexpr std::size_t kLinkFileLimit = 128;

struct PoolState {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<DMFilePool::DMFile>> files;  // pooled name -> entry
    std::map<std::string, std::string> aliases;                        // requested -> pooled name
    // Entries forgotten by Clear while a model still held a reference: kept
    // mapped until that reference goes, so no model reads unmapped memory.
    std::vector<std::shared_ptr<DMFilePool::DMFile>> retired;
};

PoolState& state() {
    static PoolState instance;
    return instance;
}

std::shared_ptr<DMFilePool::DMFile> find(PoolState& pool, const std::string& key) {
    if (auto it = pool.files.find(key); it != pool.files.end()) return it->second;
    if (auto alias = pool.aliases.find(key); alias != pool.aliases.end()) {
        if (auto it = pool.files.find(alias->second); it != pool.files.end()) return it->second;
    }
    return nullptr;
}

std::vector<std::string> splitFolders(const std::string& folders) {
    std::vector<std::string> list;
    if (folders.empty()) return list;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = folders.find(';', start);
        list.push_back(folders.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return list;
}

// Data folders may be given in Windows form; this system separates by '/'.
std::string toLocalSeparators(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// A grid name comes from a transformation text or a link file: it may name a
// file in a data folder or below it, never one outside.
bool isSafeRelativeName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

std::string composePath(const std::string& folder, const std::string& fileName) {
    std::string path = folder;
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    return toLocalSeparators(path + fileName);
}

// Windows data folders match names without regard to case; here the exact
// name is tried first, then a unique case-insensitive match in its folder.
std::string resolveCase(const std::string& path) {
    if (::access(path.c_str(), F_OK) == 0) return path;
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    if (leaf.empty()) return path;
    DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
    if (dir == nullptr) return path;
    std::string match;
    int matches = 0;
    while (dirent* item = ::readdir(dir)) {
        if (::strcasecmp(item->d_name, leaf.c_str()) == 0) {
            match = item->d_name;
            ++matches;
        }
    }
    ::closedir(dir);
    if (matches != 1) return path;
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + match;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

// ---------------------------------------------------------------- DMFile

DMFilePool::DMFile::DMFile(std::string path, std::string pooledName)
    : path_(std::move(path)), pooledName_(std::move(pooledName)) {}

DMFilePool::DMFile::~DMFile() = default;

const std::uint8_t* DMFilePool::DMFile::data() const noexcept { return mapping_ ? mapping_->data() : nullptr; }

bool DMFilePool::DMFile::hasData() const noexcept {
    return tileDatabase_ != nullptr || (mapping_ && mapping_->data() != nullptr);
}

std::shared_ptr<DMFilePool::DMFile> DMFilePool::makeEntry(const std::string& path, const std::string& pooledName) {
    auto entry = std::make_shared<DMFilePool::DMFile>(path, pooledName);
    os_file probe(path.c_str());
    if (probe.open_os(kAccessRead, SpacialReferencing::kOpenExisting | SpacialReferencing::kHintSequential) != kFileDone) {
        return nullptr;
    }
    char magic[sizeof kSqliteMagic - 1] = {};
    const std::int32_t read = probe.read_at(0, magic, sizeof magic);
    const bool tileDatabase =
        (read == kFileDone || read == kFileIncomplete) && std::memcmp(magic, kSqliteMagic, sizeof magic) == 0;
    std::uint64_t size = 0;
    if (probe.size(&size) != kFileDone) return nullptr;
    probe.close();

    if (tileDatabase) {
        entry->tileDatabase_ = SpacialReferencing::TileDatabase::Open(path);
        if (!entry->tileDatabase_) return nullptr;
    } else {
        auto mapping = std::make_unique<mmap_file>(path.c_str());
        if (mapping->open(kAccessRead, SpacialReferencing::kOpenExisting | SpacialReferencing::kHintRandom |
                                           SpacialReferencing::kShareReadOnly) != kFileDone) {
            return nullptr;
        }
        size = mapping->mappedSize();
        entry->mapping_ = std::move(mapping);
    }
    entry->size_ = size;
    struct stat identity {};
    if (::stat(path.c_str(), &identity) == 0) {
        entry->device_ = static_cast<std::uint64_t>(identity.st_dev);
        entry->inode_ = static_cast<std::uint64_t>(identity.st_ino);
    }
    return entry;
}

// ---------------------------------------------------------------- PooledFile

DMFilePool::PooledFile& DMFilePool::PooledFile::operator=(PooledFile&& other) noexcept {
    if (this != &other) {
        reset();
        entry_ = std::move(other.entry_);
    }
    return *this;
}

DMFilePool::PooledFile DMFilePool::PooledFile::share() const {
    if (!entry_) return {};
    std::lock_guard guard(state().lock);
    if (entry_->cleared_) return {};
    ++entry_->references_;
    return PooledFile(entry_);
}

void DMFilePool::PooledFile::reset() noexcept {
    if (entry_) DMFilePool::releaseEntry(entry_);
    entry_.reset();
}

// ---------------------------------------------------------------- the pool

DMFilePool::PooledFile DMFilePool::Acquire(const std::string& key, const std::string& folders, const std::string& fileName) {
    PoolState& pool = state();
    {
        std::lock_guard guard(pool.lock);
        if (auto entry = find(pool, key)) {
            ++entry->references_;
            return PooledFile(entry);
        }
    }
    const std::vector<std::string> list = splitFolders(folders);
    if (list.empty() || !isSafeRelativeName(fileName)) return {};

    std::string path;
    std::string pooledName = fileName;
    for (const std::string& folder : list) {
        path = resolveCase(composePath(folder, fileName));
        os_file probe(path.c_str());
        std::uint64_t size = 0;
        if (probe.open_os(kAccessRead, SpacialReferencing::kOpenExisting) != kFileDone || probe.size(&size) != kFileDone) {
            continue;
        }
        if (size < kLinkFileLimit) {
            // A link file: its text names the real file in the same folder.
            char text[kLinkFileLimit] = {};
            const std::int32_t read = probe.read_at(0, text, kLinkFileLimit - 1);
            if (read == kFileDone || read == kFileIncomplete) {
                const std::string target(text, ::strnlen(text, kLinkFileLimit - 1));
                if (!isSafeRelativeName(target)) return {};
                path = resolveCase(toLocalSeparators(folderOf(path) + '/' + target));
                pooledName = target;
            }
        }
        break;
    }

    // The file is opened outside the lock: mapping or a database open may be slow.
    std::shared_ptr<DMFile> entry = makeEntry(path, pooledName);
    if (!entry || !entry->hasData()) return {};

    std::lock_guard guard(pool.lock);
    if (auto existing = find(pool, key)) {
        // Another thread pooled the key meanwhile.
        ++existing->references_;
        return PooledFile(existing);
    }
    pool.aliases[key] = pooledName;
    auto [it, inserted] = pool.files.emplace(pooledName, entry);
    if (!inserted) {
        // Reached through a link under another key: the existing entry stays, the
        // new mapping goes, and this key holds a reference of its own.
        ++it->second->references_;
        return PooledFile(it->second);
    }
    entry->references_ = 1;
    entry->pooled_ = true;
    return PooledFile(entry);
}

bool DMFilePool::Exists(const std::string& folders, const std::string& fileName) {
    if (!isSafeRelativeName(fileName)) return false;
    for (const std::string& folder : splitFolders(folders))
        if (::access(resolveCase(composePath(folder, fileName)).c_str(), R_OK) == 0) return true;
    return false;
}

bool DMFilePool::Open(const std::string& key, const std::string& folders, const std::string& fileName) {
    PooledFile file = Acquire(key, folders, fileName);
    if (!file) return false;
    // The caller keeps the reference and gives it back with Release.
    file.entry_.reset();
    return true;
}

std::shared_ptr<DMFilePool::DMFile> DMFilePool::GetFile(const std::string& key) {
    PoolState& pool = state();
    std::lock_guard guard(pool.lock);
    return find(pool, key);
}

const std::uint8_t* DMFilePool::GetData(const std::string& key) {
    PoolState& pool = state();
    std::lock_guard guard(pool.lock);
    auto entry = find(pool, key);
    return entry ? entry->data() : nullptr;
}

std::uint64_t DMFilePool::GetSize(const std::string& key) {
    PoolState& pool = state();
    std::lock_guard guard(pool.lock);
    auto entry = find(pool, key);
    return entry ? entry->size() : 0;
}

bool DMFilePool::Release(const std::string& key) {
    PoolState& pool = state();
    std::shared_ptr<DMFile> last;  // destroyed after the lock is left
    std::lock_guard guard(pool.lock);
    auto entry = find(pool, key);
    if (!entry) return false;
    if (--entry->references_ <= 0) {
        entry->pooled_ = false;
        last = entry;
        pool.files.erase(entry->pooledName());
    }
    return true;
}

void DMFilePool::releaseEntry(const std::shared_ptr<DMFile>& entry) noexcept {
    PoolState& pool = state();
    std::shared_ptr<DMFile> last;
    std::lock_guard guard(pool.lock);
    if (--entry->references_ > 0) return;
    last = entry;
    if (entry->pooled_) {
        entry->pooled_ = false;
        if (auto it = pool.files.find(entry->pooledName()); it != pool.files.end() && it->second == entry) {
            pool.files.erase(it);
        }
    } else {
        std::erase(pool.retired, entry);
    }
}

void DMFilePool::Clear() {
    PoolState& pool = state();
    std::map<std::string, std::shared_ptr<DMFile>> files;
    std::lock_guard guard(pool.lock);
    pool.aliases.clear();
    files.swap(pool.files);
    for (auto& [name, entry] : files) {
        entry->pooled_ = false;
        entry->cleared_ = true;
        if (entry->references_ > 0) pool.retired.push_back(entry);
    }
    for (auto& entry : pool.retired) entry->cleared_ = true;
}

void DMFilePool::forgetFile(std::uint64_t device, std::uint64_t inode) {
    PoolState& pool = state();
    std::vector<std::shared_ptr<DMFile>> forgotten;  // destroyed after the lock is left
    std::lock_guard guard(pool.lock);
    for (auto it = pool.files.begin(); it != pool.files.end();) {
        const auto& entry = it->second;
        if (entry->device_ != device || entry->inode_ != inode || entry->isTileDatabase()) {
            ++it;
            continue;
        }
        std::erase_if(pool.aliases, [&](const auto& alias) { return alias.second == it->first; });
        entry->pooled_ = false;
        if (entry->references_ > 0) pool.retired.push_back(entry);
        forgotten.push_back(entry);
        it = pool.files.erase(it);
    }
}

bool DMFilePool::ReplaceFile(const std::string& source, const std::string& target, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what + ": " + std::strerror(errno);
        return false;
    };
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return fail("cannot open " + source);
    std::optional<durable::Replacement> replacement;
    try {
        replacement.emplace(target, false);
    } catch (const std::system_error& e) {
        ::close(in);
        errno = e.code().value();
        return fail("cannot create a temporary beside " + target);
    }
    const std::string part = replacement->Path().string();
    const int out = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        const int saved = errno;
        ::close(in);
        errno = saved;
        return fail("cannot create " + part);
    }
    bool ok = true;
    std::vector<char> buffer(1 << 20);
    while (ok) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0)
                ok = false;
            else
                done += w;
        }
    }
    const int saved = errno;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    if (!ok) {
        errno = saved;
        return fail("cannot write " + part);
    }
    // The file that was under the name, so that its pooled entry is let go
    // once the new one is in place.
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    std::error_code ec;
    if (!replacement->Commit(ec)) {
        errno = ec.value();
        return fail("cannot replace " + target + " with " + part);
    }
    if (replacing) forgetFile(static_cast<std::uint64_t>(old.st_dev), static_cast<std::uint64_t>(old.st_ino));
    return true;
}

std::size_t DMFilePool::Count() {
    PoolState& pool = state();
    std::lock_guard guard(pool.lock);
    return pool.files.size();
}
