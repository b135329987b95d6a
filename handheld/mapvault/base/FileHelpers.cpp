// File and folder helpers over std::filesystem on the PC and the device
// emulator's remote API on the handheld.
#include "base/FileHelpers.h"

#include <platform/Rapi.h>
#include <platform/ShellFolders.h>
#include <utils/DurableReplace.h>
#include <utils/PathHelpers.h>
#include <utils/ValueConversion.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace q7kdatabase {

namespace {

namespace fs = std::filesystem;
constexpr size_t kMaxPath = 260;
constexpr uint32_t kChunk = 65536;

std::string HostPath(const char16_t* p) { return Util::ToFsPath(p); }

// A temporary file beside the target on the PC, renamed over it when the
// copy is whole and synced.
class PcTarget {
public:
    explicit PcTarget(std::string path) {
        try {
            replacement_ = std::make_unique<durable::Replacement>(path);
            fd_ = ::open(replacement_->Path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        } catch (const std::system_error&) {
            fd_ = -1;
        }
    }
    ~PcTarget() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool Ok() const { return fd_ >= 0; }
    bool Write(const char* data, size_t count) {
        while (count > 0) {
            const ssize_t n = ::write(fd_, data, count);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            data += n;
            count -= static_cast<size_t>(n);
        }
        return true;
    }
    bool Commit() {
        const bool closed = ::close(fd_) == 0;
        fd_ = -1;
        std::error_code ec;
        return closed && replacement_->Commit(ec);
    }

private:
    std::unique_ptr<durable::Replacement> replacement_;
    int fd_ = -1;
};

// Streams a PC file through one 65536-byte buffer into write(data, count);
// false when a read or a write failed.
template <class Write>
bool PumpPcFile(int in, Write write) {
    std::vector<char> buffer(kChunk);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), kChunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return got == 0;
        if (!write(buffer.data(), static_cast<uint32_t>(got))) return false;
    }
}

DBRes PcToDevice(platform::rapi::IRapi& device, const char16_t* dst, const char16_t* src) {
    const int in = ::open(HostPath(src).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return dbres::Failure;
    const std::u16string target = dst, temp = target + u".copying";
    bool ok = true;
    {
        auto out = device.CreateFile(temp, platform::rapi::Access::Write, platform::rapi::Disposition::CreateAlways);
        ok = out && PumpPcFile(in, [&](const char* data, uint32_t count) {
                 uint32_t put = 0;
                 return out->Write(data, count, put) && put == count;
             });
    }
    ::close(in);
    if (ok && device.GetFileAttributes(target) != platform::rapi::kInvalidAttributes) ok = device.DeleteFile(target);
    if (ok) ok = device.MoveFile(temp, target);
    if (!ok) device.DeleteFile(temp);
    return ok ? dbres::Ok : dbres::Failure;
}

DBRes DeviceToPc(platform::rapi::IRapi& device, const char16_t* dst, const char16_t* src) {
    auto in = device.CreateFile(src, platform::rapi::Access::Read, platform::rapi::Disposition::OpenExisting);
    if (!in) return dbres::Failure;
    PcTarget out(HostPath(dst));
    if (!out.Ok()) return dbres::Failure;
    std::vector<char> buffer(kChunk);
    for (;;) {
        uint32_t got = 0;
        if (!in->Read(buffer.data(), kChunk, got)) return dbres::Failure;
        if (got == 0) break;
        if (!out.Write(buffer.data(), got)) return dbres::Failure;
    }
    return out.Commit() ? dbres::Ok : dbres::Failure;
}

DBRes PcCopy(const char16_t* dst, const char16_t* src) {
    const int in = ::open(HostPath(src).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return dbres::Failure;
    PcTarget out(HostPath(dst));
    const bool ok = out.Ok() && PumpPcFile(in, [&](const char* data, uint32_t count) { return out.Write(data, count); });
    ::close(in);
    return ok && out.Commit() ? dbres::Ok : dbres::Failure;
}

}  // namespace

DBRes DBCopyFile(SystemType dstSystem, const char16_t* dst, SystemType srcSystem, const char16_t* src) {
    if (!dst || !src) return dbres::Failure;
    if (dstSystem == srcSystem) {
        if (std::u16string(dst) == src) return dbres::Ok;
        if (dstSystem == SystemPC) return PcCopy(dst, src);
        if (dstSystem == SystemDevice) {
            auto device = platform::rapi::CurrentDevice();
            return device && device->CopyFile(src, dst, false) ? dbres::Ok : dbres::Failure;
        }
        return dbres::NotSupported;
    }
    const bool pcToDevice = srcSystem == SystemPC && dstSystem == SystemDevice;
    const bool deviceToPc = srcSystem == SystemDevice && dstSystem == SystemPC;
    if (!pcToDevice && !deviceToPc) return dbres::Failure;
    auto device = platform::rapi::CurrentDevice();
    if (!device) return dbres::Failure;
    return pcToDevice ? PcToDevice(*device, dst, src) : DeviceToPc(*device, dst, src);
}

DBRes CopyDirectory(SystemType dstSystem, const char16_t* dst, SystemType srcSystem, const char16_t* src) {
    if (dstSystem == 0 || !dst || srcSystem == 0) return dbres::InvalidArgument;
    return src ? dbres::NotSupported : dbres::InvalidArgument;
}

DBRes CreateDirectoryW(SystemType system, const char16_t* path) {
    if (system != SystemPC) return dbres::NotSupported;
    if (!path || !*path) return dbres::BadPath;
    const std::u16string text = path;
    if (text.size() >= kMaxPath) return dbres::BadPath;
    std::error_code ec;
    const fs::path p = HostPath(path);
    if (fs::is_directory(p, ec)) return dbres::Ok;
    fs::create_directories(p, ec);
    return !ec && fs::is_directory(p, ec) ? dbres::Ok : dbres::Failure;
}

DBRes DeleteDirectory(const char16_t* path) {
    if (!path || !*path) return dbres::InvalidArgument;
    const fs::path root = HostPath(path);
    std::error_code ec;
    const auto status = fs::symlink_status(root, ec);
    if (ec || !fs::exists(status)) return dbres::Failure;
    // A link given as the folder is removed itself, never followed.
    if (fs::is_symlink(status)) return ::unlink(root.c_str()) == 0 ? dbres::Ok : dbres::Failure;
    DBRes result = dbres::Ok;
    fs::directory_iterator it(root, ec);
    if (!ec) {
        for (const auto& entry : it) {
            std::error_code e;
            const auto s = entry.symlink_status(e);
            if (!e && fs::is_directory(s)) {
                const std::u16string sub = Util::Utf8ToUtf16(entry.path().string());
                const DBRes r = DeleteDirectory(sub.c_str());
                if (r != dbres::Ok && result == dbres::Ok) result = r;
            } else if (::unlink(entry.path().c_str()) != 0 && result == dbres::Ok) {
                result = dbres::Failure;
            }
        }
    }
    if (::rmdir(root.c_str()) != 0) return dbres::Failure;
    return result;
}

DBRes GetKQVDefaultDataDir(char16_t* buffer, int size) {
    if (!buffer || size < 1) return dbres::InvalidArgument;
    const fs::path docs = platform::GetSpecialFolder(platform::SpecialFolder::Documents);
    if (docs.empty()) return dbres::Failure;
    const std::u16string dir = Util::Utf8ToUtf16((docs / "KQV Data").string());
    if (dir.size() + 1 > static_cast<size_t>(size)) return dbres::TooSmall;
    std::memcpy(buffer, dir.c_str(), (dir.size() + 1) * sizeof(char16_t));
    return dbres::Ok;
}

}  // namespace q7kdatabase
