// Whole-file copies between the PC and the field controller, and the exports
// that are plain copies. Files move in chunks with 64-bit sizes; a destination
// is replaced only once the whole source has been read into its temporary copy.
#include "QuilloImplementation.h"

#include "microutil/Utf8.h"
#include "utils/DurableReplace.h"

#include <cstdio>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace fieldlink {

using platform::rapi::Access;
using platform::rapi::Disposition;

namespace {

// Upper limit for one read or write and for the buffer, 1 MiB. It also keeps the buffer size
// within the uint32_t that the device calls take.
constexpr uint32_t kChunk = 1u << 20;

// A file name given by a caller: no folder part and no parent reference, so
// that it names a file inside the folder it is joined to.
bool IsPlainFileName(const std::u16string& name) {
    // Only the whole names "." and ".." are refused, so a dot inside a name, as in "site.2", is
    // allowed.
    return !name.empty() && name.find_first_of(u"\\/:") == std::u16string::npos && name != u"." && name != u"..";
}

}  // namespace

std::u16string CQuilloImplementation::DeviceJobPath(const std::u16string& name) const {
    // The job "site" lies at Jobs\site\site.quillojob below the RTK data folder. The name is
    // joined in unchecked, so callers test it with IsPlainFileName first.
    return rtkDataDir_ + u"\\Jobs\\" + name + u"\\" + name + u".quillojob";
}

fs::path CQuilloImplementation::LocalJobDir(const std::u16string& name) const { return LocalPath(localDir_) / LocalPath(name); }

fs::path CQuilloImplementation::LocalJobFile(const std::u16string& name) const {
    return LocalJobDir(name) / LocalPath(name + u".quillojob");
}

// Posts 0 at once, 80 when the data is complete in the temporary copy and 100 at the end. The
// early returns post nothing further, so a missing device file yields just 0, while an empty one
// yields 0 and 100.
bool CQuilloImplementation::CopyFileFromDevice(const std::u16string& devicePath, const fs::path& localPath) {
    PostProgress(0);
    auto* dev = Device();
    if (!dev || !rapiInitialized_) return false;
    auto in = dev->CreateFile(devicePath, Access::Read, Disposition::OpenExisting);
    if (!in) return false;
    if (IsCopyCancelled()) return false;
    const auto size = in->Size();
    // An unknown size and a size of zero both count as failure, so an empty device file never
    // replaces a local one.
    bool ok = size && *size > 0;
    std::optional<durable::Replacement> temp;
    if (ok) {
        try {
            temp.emplace(localPath);
        } catch (const std::system_error&) {
            ok = false;
        }
    }
    if (ok) {
        std::FILE* out = std::fopen(temp->Path().c_str(), "wbe");
        ok = out != nullptr;
        // A file smaller than a chunk gets a buffer of its own size; a 3 MiB file is read through
        // a 1 MiB buffer in at least three rounds.
        std::vector<char> buffer(static_cast<std::size_t>(std::min<uint64_t>(*size, kChunk)));
        uint64_t done = 0;
        while (ok && done < *size) {
            uint32_t got = 0;
            // A read may return less than was asked for, and the loop goes on from there. A read
            // of zero bytes before the full size is reached has to end it, or it would run for
            // ever.
            if (!in->Read(buffer.data(), static_cast<uint32_t>(buffer.size()), got) || got == 0) {
                ok = false;
                break;
            }
            ok = std::fwrite(buffer.data(), 1, got, out) == got;
            done += got;
        }
        // Closed before Commit, so that buffered bytes are on their way to the file and a failure
        // to write them still stops the replacement. fclose stands first so that it runs after a
        // failed write as well.
        if (out) ok = std::fclose(out) == 0 && ok;
        // Cancelling is looked at twice, after the device file is opened and here, not between
        // chunks. A cancel seen here skips Commit and both remaining progress messages.
        if (ok && IsCopyCancelled()) return false;
        if (ok) PostProgress(80);
        std::error_code ec;
        ok = ok && temp->Commit(ec);
    }
    in.reset();
    PostProgress(100);
    return ok;
}

// Sends a local file in chunks and posts no progress. The device folder must exist already;
// callers that may need to make it call CreateDeviceParentFolder first.
bool CQuilloImplementation::CopyFileToDevice(const fs::path& localPath, const std::u16string& devicePath) {
    auto* dev = Device();
    if (!dev || !rapiInitialized_) return false;
    std::FILE* in = std::fopen(localPath.c_str(), "rbe");
    if (!in) return false;
    std::error_code ec;
    const auto size = fs::file_size(localPath, ec);
    // An empty local file is refused before anything on the device is touched.
    if (ec || size == 0) {
        std::fclose(in);
        return false;
    }
    // Into a temporary device file first, so that a failed read or write
    // leaves the device's own file as it was.
    const std::u16string temp = devicePath + u".part";
    auto out = dev->CreateFile(temp, Access::Write, Disposition::CreateAlways);
    bool ok = out != nullptr;
    std::vector<char> buffer(static_cast<std::size_t>(std::min<uint64_t>(size, kChunk)));
    uint64_t done = 0;
    while (ok && done < size) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), in);
        // Zero bytes before the expected size means a read error or a file that has become
        // shorter; either way the copy is incomplete.
        if (got == 0) {
            ok = false;
            break;
        }
        uint32_t written = 0;
        // A write that takes only part of the chunk counts as failed; the rest is not sent again.
        ok = out->Write(buffer.data(), static_cast<uint32_t>(got), written) && written == got;
        done += got;
    }
    std::fclose(in);
    // The handle is released here because the temporary file is renamed or deleted next.
    out.reset();
    if (ok) {
        if (dev->GetFileAttributes(devicePath) != platform::rapi::kInvalidAttributes) ok = dev->DeleteFile(devicePath);
        ok = ok && dev->MoveFile(temp, devicePath);
    }
    if (!ok) dev->DeleteFile(temp);
    return ok;
}

bool CQuilloImplementation::CopyFileToDeviceWithFolder(const fs::path& localPath, const std::u16string& devicePath) {
    // The result is not looked at: if the folder could not be made, creating the temporary file in
    // it fails and the copy reports that.
    CreateDeviceParentFolder(devicePath);
    return CopyFileToDevice(localPath, devicePath);
}

bool CQuilloImplementation::CreateDeviceParentFolder(const std::u16string& devicePath) {
    const auto cut = devicePath.rfind(u'\\');
    if (cut == std::u16string::npos) return true;
    const std::u16string folder = devicePath.substr(0, cut);
    if (IsDeviceDirExist(folder)) return true;
    auto* dev = Device();
    return dev && rapiInitialized_ && dev->CreateDirectory(folder);
}

bool CQuilloImplementation::IsDeviceDirExist(const std::u16string& devicePath) {
    if (devicePath.empty()) return false;
    std::u16string p = devicePath;
    // One trailing separator is taken off before the attributes are asked for, so "\Storage\" and
    // "\Storage" are the same folder here.
    if (p.back() == u'\\' || p.back() == u'/') p.pop_back();
    auto* dev = Device();
    if (!dev || !rapiInitialized_) return false;
    const uint32_t a = dev->GetFileAttributes(p);
    return a != platform::rapi::kInvalidAttributes && (a & platform::rapi::kAttrDirectory);
}

bool CQuilloImplementation::IsDeviceFileExist(const std::u16string& devicePath) {
    auto* dev = Device();
    if (!dev || !rapiInitialized_) return false;
    // The value for a missing path is ruled out before its bits are read as attributes.
    const uint32_t a = dev->GetFileAttributes(devicePath);
    return a != platform::rapi::kInvalidAttributes && !(a & platform::rapi::kAttrDirectory);
}

bool CQuilloImplementation::CopyJobFromDevice(const std::u16string& name, const std::u16string& devicePath) {
    std::error_code ec;
    // Made before the device is asked, because the temporary copy needs a place. An error here is
    // not reported on its own; it shows when the copy fails.
    fs::create_directories(LocalJobDir(name), ec);
    return CopyFileFromDevice(devicePath, LocalJobFile(name));
}

int CQuilloImplementation::ImportMapWithoutParsing(const char16_t* name) {
    // A null or empty name gives 4; a name with a folder part, a missing connection and a failed
    // copy all give 1.
    if (!name || !*name) return 4;
    if (!IsPlainFileName(name)) return 1;
    return CopyJobFromDevice(name, DeviceJobPath(name)) ? 0 : 1;
}

int CQuilloImplementation::ExportMap(const char16_t* file) {
    const std::u16string path = Text(file);
    // The job name comes from the local file name, so a local site.quillojob arrives as
    // Jobs\site\site.quillojob, in a folder made for it if need be.
    const std::u16string name = GetJobNameFromPath(path);
    if (!IsPlainFileName(name)) return 1;
    return CopyFileToDeviceWithFolder(LocalPath(path), DeviceJobPath(name)) ? 0 : 1;
}

int CQuilloImplementation::ImportCoordSystemsDB(const char16_t* file) {
    if (!file || !*file) return 1;
    return CopyFileFromDevice(dataDir_ + u"\\crs.db3", LocalPath(file)) ? 0 : 1;
}

int CQuilloImplementation::ExportCoordSystemsDB(const char16_t* file) {
    if (!file || !*file) return 1;
    // Whatever the local file is called, it takes the place of crs.db3 on the device.
    return CopyFileToDevice(LocalPath(file), dataDir_ + u"\\crs.db3") ? 0 : 1;
}

int CQuilloImplementation::GetGeoid(const char16_t* name, const char16_t* folder) {
    if (!name || !*name || !folder || !*folder) return 4;
    // The name is joined to a device path and to a local one, so the check guards both:
    // "..\..\crs.db3" ends here with 1.
    if (!IsPlainFileName(name)) return 1;
    return CopyFileFromDevice(dataDir_ + u"\\Geoids\\" + name, LocalPath(folder) / LocalPath(name)) ? 0 : 1;
}

int CQuilloImplementation::CopyGeoidToDevice(const char16_t* name, const char16_t* folder) {
    const std::u16string n = Text(name);
    // An empty name gives 1 here, where GetGeoid gives 4.
    if (!IsPlainFileName(n)) return 1;
    const fs::path local = (folder && *folder) ? LocalPath(folder) / LocalPath(n) : LocalPath(n);
    return CopyFileToDevice(local, dataDir_ + u"\\Geoids\\" + n) ? 0 : 1;
}

int CQuilloImplementation::ExportClassifierXML(const char16_t* file) {
    const std::u16string path = Text(file);
    // Both kinds of separator end the folder part. A path that ends in one leaves an empty name,
    // which the check below refuses.
    const auto cut = path.find_last_of(u"\\/");
    const std::u16string name = cut == std::u16string::npos ? path : path.substr(cut + 1);
    if (!IsPlainFileName(name)) return 1;
    const std::u16string target = rtkDataDir_ + u"\\Codes\\" + name;
    // Codes is made when it is missing, provided that the RTK data folder is there.
    CreateDeviceParentFolder(target);
    return CopyFileToDevice(LocalPath(path), target) ? 0 : 1;
}

}  // namespace fieldlink
