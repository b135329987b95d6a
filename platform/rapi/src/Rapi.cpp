// Field device remote API over a device folder: registry values in registry.ini, files under fs/,
// programs started from fs/, and the watcher that reports the folder's coming and going.
#include "platform/Rapi.h"

#include "platform/Process.h"
#include "platform/Registry.h"
#include "utils/DurableReplace.h"
#include "utils/ValueConversion.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace platform::rapi {
namespace {

std::string ToUtf8(const std::u16string& text) { return Util::Utf16ToUtf8(text); }
std::u16string FromUtf8(std::string_view text) { return Util::Utf8ToUtf16(text); }

// ASCII case folding only, as the device's file system compares names.
char16_t Fold(char16_t c) { return (c >= 'A' && c <= 'Z') ? char16_t(c + 32) : c; }

bool SameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

bool LessName(const std::u16string& a, const std::u16string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char16_t x, char16_t y) { return Fold(x) < Fold(y); });
}

// '*' any run, '?' one character, without regard to case; "*.*" takes every
// name, with or without a dot, as the device's file system does.
bool Matches(std::u16string_view pattern, std::u16string_view name) {
    if (pattern == u"*.*" || pattern == u"*") return true;
    // Backtracking glob: star marks where the last '*' was, mark how much of the name it has taken.
    std::size_t p = 0, n = 0, star = std::u16string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || Fold(pattern[p]) == Fold(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            mark = n;
        } else if (star != std::u16string_view::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

std::vector<std::u16string> Components(const std::u16string& path) {
    std::vector<std::u16string> parts;
    std::u16string cur;
    for (char16_t c : path) {
        if (c == u'\\' || c == u'/') {
            if (!cur.empty()) parts.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(std::move(cur));
    return parts;
}

std::string KeyPath(RootKey root, const std::u16string& key) {
    const char* prefix = "HKEY_LOCAL_MACHINE";
    switch (root) {
        case RootKey::LocalMachine:
            prefix = "HKEY_LOCAL_MACHINE";
            break;
        case RootKey::CurrentUser:
            prefix = "HKEY_CURRENT_USER";
            break;
        case RootKey::ClassesRoot:
            prefix = "HKEY_CLASSES_ROOT";
            break;
        case RootKey::Users:
            prefix = "HKEY_USERS";
            break;
    }
    std::string k = ToUtf8(key);
    // Key paths are written "HKEY_...\key" without a leading backslash.
    while (!k.empty() && k.front() == '\\') k.erase(0, 1);
    return k.empty() ? std::string(prefix) : std::string(prefix) + "\\" + k;
}

class HostFile : public IRapiFile {
public:
    explicit HostFile(int fd) : fd_(fd) {}
    ~HostFile() override { ::close(fd_); }
    bool Read(void* buffer, uint32_t count, uint32_t& read) override {
        read = 0;
        auto* p = static_cast<char*>(buffer);
        while (read < count) {
            const ssize_t n = ::read(fd_, p + read, count - read);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) break;
            read += static_cast<uint32_t>(n);
        }
        return true;
    }
    bool Write(const void* buffer, uint32_t count, uint32_t& written) override {
        written = 0;
        const auto* p = static_cast<const char*>(buffer);
        while (written < count) {
            const ssize_t n = ::write(fd_, p + written, count - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            written += static_cast<uint32_t>(n);
        }
        return true;
    }
    std::optional<uint64_t> Size() override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return std::nullopt;
        return static_cast<uint64_t>(st.st_size);
    }

private:
    int fd_;
};

class RecordedProcess : public IRapiProcess {
public:
    explicit RecordedProcess(int code) : code_(code) {}
    std::optional<int> Wait(uint32_t) override { return code_; }

private:
    int code_;
};

class HostProcess : public IRapiProcess {
public:
    explicit HostProcess(ChildProcess child) : child_(std::move(child)) {}
    std::optional<int> Wait(uint32_t timeoutMs) override {
        if (code_) return code_;
        code_ = child_.Wait(timeoutMs);
        return code_;
    }

private:
    ChildProcess child_;
    std::optional<int> code_;
};

// Win32 error codes for the POSIX errors a device call can meet; anything else is an invalid parameter.
uint32_t ErrnoToError(int e) {
    switch (e) {
        case ENOENT:
            return kErrorFileNotFound;
        case ENOTDIR:
            return kErrorPathNotFound;
        case EEXIST:
            return kErrorAlreadyExists;
        case EACCES:
        case EPERM:
        case EISDIR:
            return kErrorAccessDenied;
        default:
            return kErrorInvalidParameter;
    }
}

std::mutex g_deviceMutex;
std::shared_ptr<IRapi> g_installed;
std::shared_ptr<IRapi> g_configured;
fs::path g_configuredRoot;

}  // namespace

thread_local uint32_t FolderDevice::lastError_ = 0;

// InitEvent ------------------------------------------------------------------

bool InitEvent::Wait(uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return signalled_ || abandoned_; }) && signalled_;
}

void InitEvent::Signal(int32_t result) {
    {
        std::lock_guard lock(mutex_);
        signalled_ = true;
        result_ = result;
    }
    cv_.notify_all();
}

void InitEvent::Abandon() {
    {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
    }
    cv_.notify_all();
}

int32_t InitEvent::Result() const {
    std::lock_guard lock(mutex_);
    return result_;
}

// The registry file ----------------------------------------------------------

class FolderDevice::Hive {
public:
    explicit Hive(fs::path file) : registry(std::move(file)) {}
    Registry registry;
};

FolderDevice::FolderDevice(fs::path root, bool watch)
    : root_(std::move(root)), hive_(std::make_unique<Hive>(root_ / "registry.ini")) {
    if (watch) {
        // The state at construction is the reference, whenever the thread starts.
        std::error_code ec;
        const bool present = fs::is_directory(FileSystemRoot(), ec);
        watcher_ = std::thread([this, present] { Watch(present); });
    }
}

FolderDevice::~FolderDevice() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (watcher_.joinable()) watcher_.join();
}

bool FolderDevice::Fail(uint32_t error) const {
    lastError_ = error;
    return false;
}

bool FolderDevice::Ok() const {
    lastError_ = kErrorSuccess;
    return true;
}

uint32_t FolderDevice::LastError() const { return lastError_; }

std::optional<fs::path> FolderDevice::MapPath(const std::u16string& devicePath) const {
    const fs::path base = FileSystemRoot();
    fs::path cur = base;
    for (const std::u16string& part : Components(devicePath)) {
        // ".", "..", NUL and ':' (drive or stream names) would leave the device's name space.
        if (part == u"." || part == u".." || part.find(u'\0') != std::u16string::npos || part.find(u':') != std::u16string::npos)
            return std::nullopt;
        std::error_code ec;
        fs::path next = cur / ToUtf8(part);
        // A missing component is looked up again without regard to case.
        if (!fs::exists(next, ec) && fs::is_directory(cur, ec)) {
            for (const auto& entry : fs::directory_iterator(cur, ec)) {
                if (SameName(FromUtf8(entry.path().filename().string()), part)) {
                    next = entry.path();
                    break;
                }
            }
        }
        cur = std::move(next);
    }
    // A link inside fs/ must not lead out of it.
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(cur, ec);
    const fs::path realBase = fs::weakly_canonical(base, ec);
    if (ec) return std::nullopt;
    auto r = real.begin();
    // The resolved path must start with the resolved fs/ root, component by component.
    for (auto b = realBase.begin(); b != realBase.end(); ++b, ++r)
        if (r == real.end() || *r != *b) return std::nullopt;
    return cur;
}

void FolderDevice::SetInitOutcome(InitOutcome outcome) {
    std::lock_guard lock(mutex_);
    outcome_ = outcome;
}

void FolderDevice::RecordProcesses(bool record, int exitCode) {
    std::lock_guard lock(mutex_);
    record_ = record;
    recordedExit_ = exitCode;
}

std::vector<ProcessCall> FolderDevice::ProcessCalls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

int FolderDevice::InitCount() const {
    std::lock_guard lock(mutex_);
    return initCount_;
}

InitAnswer FolderDevice::InitEx() {
    InitOutcome outcome;
    {
        std::lock_guard lock(mutex_);
        ++initCount_;
        outcome = outcome_;
    }
    InitAnswer answer;
    // Refused: no event at all; Silent: an event that is never signalled; otherwise signalled at once
    // with the connection state.
    if (outcome == InitOutcome::Refused) return answer;
    answer.result = kInitOk;
    answer.event = std::make_shared<InitEvent>();
    if (outcome == InitOutcome::Silent)
        answer.event->Abandon();
    else if (IsConnected())
        answer.event->Signal(kInitOk);
    else
        answer.event->Signal(kInitFailed);
    return answer;
}

int32_t FolderDevice::Uninit() { return 0; }

bool FolderDevice::IsConnected() const {
    {
        std::lock_guard lock(mutex_);
        if (attached_) return *attached_;
    }
    std::error_code ec;
    return fs::is_directory(FileSystemRoot(), ec);
}

// Registry ---------------------------------------------------------------------

bool FolderDevice::RegKeyExists(RootKey root, const std::u16string& key) {
    return hive_->registry.KeyExists(KeyPath(root, key)) ? Ok() : Fail(kErrorFileNotFound);
}

std::optional<std::u16string> FolderDevice::RegQueryString(RootKey root, const std::u16string& key, const std::u16string& name) {
    auto value = hive_->registry.ReadValue(KeyPath(root, key), ToUtf8(name));
    if (!value || value->type != RegType::String) {
        Fail(kErrorFileNotFound);
        return std::nullopt;
    }
    Ok();
    return FromUtf8(value->text);
}

std::optional<uint32_t> FolderDevice::RegQueryDword(RootKey root, const std::u16string& key, const std::u16string& name) {
    auto value = hive_->registry.ReadValue(KeyPath(root, key), ToUtf8(name));
    if (!value || value->type != RegType::DWord) {
        Fail(kErrorFileNotFound);
        return std::nullopt;
    }
    Ok();
    return static_cast<uint32_t>(value->number);
}

bool FolderDevice::RegSetString(RootKey root, const std::u16string& key, const std::u16string& name,
                                const std::u16string& value) {
    return hive_->registry.WriteString(KeyPath(root, key), ToUtf8(name), ToUtf8(value)) ? Ok() : Fail(kErrorAccessDenied);
}

bool FolderDevice::RegSetDword(RootKey root, const std::u16string& key, const std::u16string& name, uint32_t value) {
    return hive_->registry.WriteInteger(KeyPath(root, key), ToUtf8(name), static_cast<int32_t>(value)) ? Ok()
                                                                                                       : Fail(kErrorAccessDenied);
}

bool FolderDevice::RegCreateKey(RootKey root, const std::u16string& key) {
    return hive_->registry.CreateKey(KeyPath(root, key)) ? Ok() : Fail(kErrorAccessDenied);
}

bool FolderDevice::RegDeleteValue(RootKey root, const std::u16string& key, const std::u16string& name) {
    if (!hive_->registry.ValueExists(KeyPath(root, key), ToUtf8(name))) return Fail(kErrorFileNotFound);
    return hive_->registry.DeleteValue(KeyPath(root, key), ToUtf8(name)) ? Ok() : Fail(kErrorAccessDenied);
}

// Files --------------------------------------------------------------------------

namespace {

std::optional<FindData> Describe(const fs::path& path) {
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return std::nullopt;
    FindData d;
    const bool dir = S_ISDIR(sx.stx_mode);
    d.attributes = dir ? kAttrDirectory : kAttrNormal;
    // A file with no write bit for anyone is read-only on the device.
    if (!dir && (sx.stx_mode & 0222) == 0) d.attributes = kAttrReadOnly;
    d.size = dir ? 0 : sx.stx_size;
    d.written = UnixToFileTime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    d.accessed = UnixToFileTime(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
    // Birth time where the file system has one, else the modification time.
    d.created = (sx.stx_mask & STATX_BTIME) ? UnixToFileTime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec) : d.written;
    d.name = FromUtf8(path.filename().string());
    return d;
}

bool HasWildcard(const std::u16string& s) { return s.find_first_of(u"*?") != std::u16string::npos; }

}  // namespace

std::optional<std::vector<FindData>> FolderDevice::FindFiles(const std::u16string& pattern) {
    if (!IsConnected()) {
        Fail(kErrorNotReady);
        return std::nullopt;
    }
    const std::size_t cut = pattern.find_last_of(u"\\/");
    const std::u16string folder = cut == std::u16string::npos ? std::u16string() : pattern.substr(0, cut);
    const std::u16string name = cut == std::u16string::npos ? pattern : pattern.substr(cut + 1);
    auto host = MapPath(folder);
    std::error_code ec;
    if (!host || !fs::is_directory(*host, ec)) {
        Fail(kErrorPathNotFound);
        return std::nullopt;
    }
    std::vector<FindData> found;
    if (!name.empty()) {
        for (const auto& entry : fs::directory_iterator(*host, ec)) {
            const std::u16string entryName = FromUtf8(entry.path().filename().string());
            if (HasWildcard(name) ? !Matches(name, entryName) : !SameName(name, entryName)) continue;
            if (auto d = Describe(entry.path())) found.push_back(std::move(*d));
        }
    }
    if (found.empty()) {
        Fail(kErrorFileNotFound);
        return std::nullopt;
    }
    // Sorted by name without regard to case, as the device lists them.
    std::sort(found.begin(), found.end(), [](const FindData& a, const FindData& b) { return LessName(a.name, b.name); });
    Ok();
    return found;
}

uint32_t FolderDevice::GetFileAttributes(const std::u16string& path) {
    auto host = IsConnected() ? MapPath(path) : std::nullopt;
    if (!host) {
        Fail(kErrorPathNotFound);
        return kInvalidAttributes;
    }
    auto d = Describe(*host);
    if (!d) {
        Fail(kErrorFileNotFound);
        return kInvalidAttributes;
    }
    Ok();
    return d->attributes;
}

std::unique_ptr<IRapiFile> FolderDevice::CreateFile(const std::u16string& path, Access access, Disposition disposition) {
    auto host = IsConnected() ? MapPath(path) : std::nullopt;
    if (!host || Components(path).empty()) {
        Fail(kErrorPathNotFound);
        return nullptr;
    }
    int flags = O_CLOEXEC;
    flags |= access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
    switch (disposition) {
        case Disposition::OpenExisting:
            break;
        case Disposition::CreateAlways:
            flags |= O_CREAT | O_TRUNC;
            break;
        case Disposition::CreateNew:
            flags |= O_CREAT | O_EXCL;
            break;
        case Disposition::OpenAlways:
            flags |= O_CREAT;
            break;
    }
    std::error_code ec;
    if (fs::is_directory(*host, ec)) {
        Fail(kErrorAccessDenied);
        return nullptr;
    }
    const int fd = ::open(host->c_str(), flags, 0644);
    if (fd < 0) {
        Fail(errno == ENOENT && !fs::exists(host->parent_path(), ec) ? kErrorPathNotFound : ErrnoToError(errno));
        return nullptr;
    }
    Ok();
    return std::make_unique<HostFile>(fd);
}

bool FolderDevice::CreateDirectory(const std::u16string& path) {
    auto host = IsConnected() ? MapPath(path) : std::nullopt;
    if (!host || Components(path).empty()) return Fail(kErrorPathNotFound);
    if (::mkdir(host->c_str(), 0755) != 0) return Fail(errno == ENOENT ? kErrorPathNotFound : ErrnoToError(errno));
    return Ok();
}

bool FolderDevice::RemoveDirectory(const std::u16string& path) {
    auto host = IsConnected() ? MapPath(path) : std::nullopt;
    if (!host || Components(path).empty()) return Fail(kErrorPathNotFound);
    return ::rmdir(host->c_str()) == 0 ? Ok() : Fail(ErrnoToError(errno));
}

bool FolderDevice::DeleteFile(const std::u16string& path) {
    auto host = IsConnected() ? MapPath(path) : std::nullopt;
    if (!host) return Fail(kErrorPathNotFound);
    std::error_code ec;
    if (fs::is_directory(*host, ec)) return Fail(kErrorAccessDenied);
    return ::unlink(host->c_str()) == 0 ? Ok() : Fail(ErrnoToError(errno));
}

bool FolderDevice::MoveFile(const std::u16string& from, const std::u16string& to) {
    auto a = IsConnected() ? MapPath(from) : std::nullopt;
    auto b = IsConnected() ? MapPath(to) : std::nullopt;
    if (!a || !b || Components(to).empty()) return Fail(kErrorPathNotFound);
    std::error_code ec;
    if (fs::exists(*b, ec)) return Fail(kErrorAlreadyExists);
    return ::rename(a->c_str(), b->c_str()) == 0 ? Ok() : Fail(ErrnoToError(errno));
}

bool IRapi::CopyFile(const std::u16string& from, const std::u16string& to, bool failIfExists) {
    if (failIfExists && GetFileAttributes(to) != kInvalidAttributes) return false;
    auto in = CreateFile(from, Access::Read, Disposition::OpenExisting);
    if (!in) return false;
    // Through a temporary name beside the target, so a failed copy leaves the old file whole.
    const std::u16string temp = to + u".copying";
    bool ok = true;
    {
        auto out = CreateFile(temp, Access::Write, Disposition::CreateAlways);
        if (!out) return false;
        std::vector<char> buffer(65536);
        for (uint32_t got = 0; ok && (ok = in->Read(buffer.data(), uint32_t(buffer.size()), got)) && got > 0;) {
            uint32_t put = 0;
            ok = out->Write(buffer.data(), got, put) && put == got;
        }
    }
    if (ok && GetFileAttributes(to) != kInvalidAttributes) ok = DeleteFile(to);
    if (ok) ok = MoveFile(temp, to);
    if (!ok) DeleteFile(temp);
    return ok;
}

bool FolderDevice::CopyFile(const std::u16string& from, const std::u16string& to, bool failIfExists) {
    auto a = IsConnected() ? MapPath(from) : std::nullopt;
    auto b = IsConnected() ? MapPath(to) : std::nullopt;
    if (!a || !b || Components(to).empty()) return Fail(kErrorPathNotFound);
    std::error_code ec;
    if (!fs::is_regular_file(*a, ec)) return Fail(kErrorFileNotFound);
    if (fs::exists(fs::symlink_status(*b, ec)) && (failIfExists || fs::is_directory(*b, ec)))
        return Fail(failIfExists ? kErrorAlreadyExists : kErrorAccessDenied);
    // Into a temporary file beside the target, renamed over it when whole.
    try {
        durable::Replacement temp(*b);
        fs::copy_file(*a, temp.Path(), fs::copy_options::overwrite_existing, ec);
        if (!ec) temp.Commit(ec);
    } catch (const std::system_error& e) {
        ec = e.code();
    }
    // 112 is ERROR_DISK_FULL.
    if (ec) return Fail(ec.value() == ENOSPC ? 112u : kErrorAccessDenied);
    return Ok();
}

std::unique_ptr<IRapiProcess> FolderDevice::CreateProcess(const std::u16string& program, const std::u16string& commandLine) {
    {
        std::lock_guard lock(mutex_);
        if (record_) {
            calls_.push_back({program, commandLine});
            Ok();
            return std::make_unique<RecordedProcess>(recordedExit_);
        }
    }
    auto host = IsConnected() ? MapPath(program) : std::nullopt;
    std::error_code ec;
    if (!host || !fs::is_regular_file(*host, ec) || ::access(host->c_str(), X_OK) != 0) {
        Fail(kErrorFileNotFound);
        return nullptr;
    }
    // The program gets its command line as one argument, as a device
    // program does, and finds its device through the environment.
    const std::string path = host->string();
    const std::string line = ToUtf8(commandLine);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        // MZ_DEVICE_ROOT names the device folder to the child; an inherited one is replaced.
        if (std::strncmp(*e, "MZ_DEVICE_ROOT=", 15) != 0) env.emplace_back(*e);
    env.push_back("MZ_DEVICE_ROOT=" + root_.string());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(path.c_str()), const_cast<char*>(line.c_str()), nullptr};
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group, so the child and its children can be stopped together.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        Fail(ErrnoToError(rc));
        return nullptr;
    }
    {
        std::lock_guard lock(mutex_);
        calls_.push_back({program, commandLine});
    }
    Ok();
    return std::make_unique<HostProcess>(ChildProcess(pid));
}

// Notices ------------------------------------------------------------------------

void FolderDevice::SetNoticeSink(NoticeSink sink) {
    std::lock_guard lock(sinkMutex_);
    sink_ = std::move(sink);
}

void FolderDevice::Deliver(Notice notice) {
    std::lock_guard lock(sinkMutex_);
    if (sink_) sink_(notice);
}

void FolderDevice::InjectNotice(Notice notice) {
    if (notice != Notice::Error) {
        std::lock_guard lock(mutex_);
        attached_ = notice == Notice::Connected;
    }
    Deliver(notice);
}

void FolderDevice::SetDeviceAddress(uint32_t address) {
    std::lock_guard lock(mutex_);
    address_ = address;
}

uint32_t FolderDevice::DeviceAddress() const {
    std::lock_guard lock(mutex_);
    return address_;
}

void FolderDevice::Watch(bool present) {
    std::error_code ec;
    std::unique_lock lock(mutex_);
    while (!stop_) {
        // The folder is polled every 100 ms; a change reported by InjectNotice holds until the next real change.
        wake_.wait_for(lock, std::chrono::milliseconds(100));
        if (stop_) break;
        const bool now = fs::is_directory(FileSystemRoot(), ec);
        if (now == present) continue;
        present = now;
        attached_.reset();
        lock.unlock();
        Deliver(now ? Notice::Connected : Notice::Disconnected);
        lock.lock();
    }
}

// The process's device -------------------------------------------------------------

fs::path ConfiguredDeviceRoot() {
    if (const char* env = std::getenv("MZ_DEVICE_ROOT"); env && *env) return fs::path(env);
    const std::string root =
        Registry::CurrentUser().ReadString("Software\\KWNS\\Morvex Zava\\Device", "Root", std::string_view());
    return fs::path(root);
}

std::shared_ptr<IRapi> CurrentDevice() {
    std::lock_guard lock(g_deviceMutex);
    if (g_installed) return g_installed;
    const fs::path root = ConfiguredDeviceRoot();
    if (root.empty()) return nullptr;
    if (!g_configured || root != g_configuredRoot) {
        g_configured = std::make_shared<FolderDevice>(root);
        g_configuredRoot = root;
    }
    return g_configured;
}

void InstallDevice(std::shared_ptr<IRapi> device) {
    std::lock_guard lock(g_deviceMutex);
    g_installed = std::move(device);
}

FileTime UnixToFileTime(int64_t seconds, int64_t nanoseconds) {
    // FILETIME: 100 ns ticks since 1601-01-01 UTC; 116444736000000000 ticks lie between 1601 and 1970.
    const uint64_t v = static_cast<uint64_t>(seconds * 10000000LL + nanoseconds / 100 + 116444736000000000LL);
    return {static_cast<uint32_t>(v & 0xFFFFFFFFu), static_cast<uint32_t>(v >> 32)};
}

FileTime ToFileTime(fs::file_time_type time) {
    const auto sys = std::chrono::file_clock::to_sys(time);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(sys.time_since_epoch()).count();
    return UnixToFileTime(ns / 1000000000LL, ns % 1000000000LL);
}

}  // namespace platform::rapi
