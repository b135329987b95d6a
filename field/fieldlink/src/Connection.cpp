// Connection to the field controller, its data folders and the job list.
#include "QuilloImplementation.h"
#include "utils/Text.h"

#include "microutil/LogFile.h"
#include "microutil/TimerThread.h"
#include "microutil/Utf8.h"

#include <algorithm>

namespace fieldlink {

void DeleteFtpHandle(void* handle);

using platform::rapi::FindData;

namespace {

const std::u16string kDeviceKey = u"Software\\Apps\\Corvane\\Quillo";
// Folders below Jobs or Geoids deeper than this are not searched: a device
// file system that loops through links cannot keep the listing running.
constexpr int kMaxSearchDepth = 32;

FILETIME ToFiletime(const platform::rapi::FileTime& t) {
    FILETIME f;
    f.dwLowDateTime = t.low;
    f.dwHighDateTime = t.high;
    return f;
}

int CopyName(const std::vector<JobFileInfo>& list, int index, char16_t* buffer, int length) {
    if (!buffer) return 4;
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return 2;
    CopyToBuffer(list[static_cast<std::size_t>(index)].name, buffer, length);
    return 0;
}

int CopyInfo(const std::vector<JobFileInfo>& list, int index, uint32_t* size, FILETIME* created, FILETIME* accessed,
             FILETIME* written) {
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return 2;
    const JobFileInfo& j = list[static_cast<std::size_t>(index)];
    if (size) *size = static_cast<uint32_t>(j.size & 0xFFFFFFFFu);
    if (created) *created = j.created;
    if (accessed) *accessed = j.accessed;
    if (written) *written = j.written;
    return 0;
}

}  // namespace

std::u16string Text(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

std::filesystem::path LocalPath(const std::u16string& text) { return std::filesystem::path(text::Utf16ToUtf8(text)); }

std::u16string GetJobNameFromPath(const std::u16string& path) {
    const auto slash = path.find_last_of(u"\\/");
    std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind(u'.');
    return dot == std::u16string::npos ? name : name.substr(0, dot);
}

void CopyToBuffer(const std::u16string& text, char16_t* buffer, int length) {
    if (!buffer || length <= 0) return;
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(length - 1));
    std::copy_n(text.data(), n, buffer);
    buffer[n] = u'\0';
}

CQuilloImplementation::CQuilloImplementation(std::shared_ptr<platform::rapi::IRapi> device) : fixedDevice_(std::move(device)) {
    LOGMESSAGE(2, "CQuilloImplementation::CQuilloImplementation(). b_bRapiInitialized = false");
}

CQuilloImplementation::~CQuilloImplementation() {
    LOGMESSAGE(2, "CQuilloImplementation::~CQuilloImplementation(): before Disconnect");
    Disconnect();
    for (void* h : ftpHandles_) DeleteFtpHandle(h);
    LOGMESSAGE(2, "CQuilloImplementation::~CQuilloImplementation(): disconnect is over");
}

platform::rapi::IRapi* CQuilloImplementation::Device() { return device_.get(); }

int CQuilloImplementation::SetLocalDir(const char16_t* folder) {
    if (!folder || !*folder) return 2;
    localDir_ = folder;
    return 0;
}

int CQuilloImplementation::SetInformationWndHandle(uintptr_t window) {
    infoWnd_ = window;
    return 0;
}

int CQuilloImplementation::ConnectToDevice() {
    LOGMESSAGE(2, "CQuilloImplementation::ConnectToDevice: started");
    // A connection that found its jobs is kept; one whose folder search or
    // listing failed searches again.
    if (rapiInitialized_ && listed_) return 0;
    if (!rapiInitialized_) {
        device_ = fixedDevice_ ? fixedDevice_ : platform::rapi::CurrentDevice();
        if (!device_) {
            LOGMESSAGE(2, "CQuilloImplementation::ConnectToDevice: no device configured");
            return 1;
        }
        const platform::rapi::InitAnswer answer = device_->InitEx();
        LOGMESSAGE(2, "CQuilloImplementation::ConnectToDevice: CeRapiInitEx returns %p",
                   reinterpret_cast<void*>(static_cast<intptr_t>(answer.result)));
        if (answer.result == platform::rapi::kInitOk || answer.result == platform::rapi::kInitAlreadyInitialized) {
            if (answer.event && answer.event->Wait(5000) && answer.event->Result() == 0) {
                rapiInitialized_ = true;
            } else {
                device_->Uninit();
                rapiInitialized_ = false;
            }
        }
        LOGMESSAGE(2, "CQuilloImplementation::ConnectToDevice: b_bRapiInitialized=%d", rapiInitialized_ ? 1 : 0);
        if (!rapiInitialized_) return 1;
    }
    // A new listing belongs to this controller: the geoids of an earlier one go.
    geoidFiles_.clear();
    const bool dirs = FindDeviceDirs();
    LOGMESSAGE(2, "CQuilloImplementation::ConnectToDevice: FindDeviceDirs returns %d", dirs ? 1 : 0);
    if (!dirs) return 1;
    listed_ = EnumerateJobs();
    LOGMESSAGE(2, "CQuilloImplementation::ConnectToDevice: EnumerateJobs returns %d", listed_ ? 1 : 0);
    return listed_ ? 0 : 1;
}

int CQuilloImplementation::Disconnect() {
    LOGMESSAGE(2, "CQuilloImplementation::Disconnect(): b_bRapiInitialized=%d", rapiInitialized_ ? 1 : 0);
    if (rapiInitialized_) {
        LOGMESSAGE(2, "CQuilloImplementation::Disconnect(): CeRapiUninit started");
        if (device_) device_->Uninit();
        rapiInitialized_ = false;
        listed_ = false;
    }
    LOGMESSAGE(2, "CQuilloImplementation::Disconnect(): b_bRapiInitialized = false");
    return 0;
}

bool CQuilloImplementation::FindDeviceDirs() {
    auto setFixed = [&] {
        const bool mounted = mountedVolume_.value_or(false);
        dataDir_ = mounted ? u"\\Mounted Volume\\Quillo" : u"\\Storage\\Quillo";
        rtkDataDir_ = mounted ? u"\\Mounted Volume\\Quillo_RTK Data" : u"\\Storage\\Quillo_RTK Data";
    };
    auto* dev = Device();
    if (!dev || !dev->RegKeyExists(platform::rapi::RootKey::LocalMachine, kDeviceKey)) {
        setFixed();
        return false;
    }
    auto value = dev->RegQueryString(platform::rapi::RootKey::LocalMachine, kDeviceKey, u"RTK");
    if (!value) {
        setFixed();
        return true;
    }
    // The value is read as the device hands it over: 260 characters at most.
    std::u16string v = value->substr(0, std::min<std::size_t>(value->size(), 259));
    if (auto nul = v.find(u'\0'); nul != std::u16string::npos) v.resize(nul);
    const auto cut = v.rfind(u'\\');
    dataDir_ = cut == std::u16string::npos ? v : v.substr(0, cut);
    const auto cut2 = dataDir_.rfind(u'\\');
    rtkDataDir_ = cut2 == std::u16string::npos ? dataDir_ : dataDir_.substr(0, cut2) + u"\\Quillo_RTK Data";
    return true;
}

bool CQuilloImplementation::EnumerateJobs() {
    jobs_.clear();
    if (rtkDataDir_.empty()) return false;
    const bool ok = CollectJobFiles(rtkDataDir_ + u"\\Jobs", jobs_, true, 0);
    return ok && !jobs_.empty();
}

bool CQuilloImplementation::CollectJobFiles(const std::u16string& folder, std::vector<JobFileInfo>& out, bool jobsOnly,
                                            int depth) {
    auto* dev = Device();
    if (!dev || depth > kMaxSearchDepth) return false;
    auto entries = dev->FindFiles(folder + u"\\*.*");
    if (!entries) return false;
    for (const FindData& e : *entries) {
        if (e.name == u"." || e.name == u"..") continue;
        if (e.IsFolder()) {
            CollectJobFiles(folder + u"\\" + e.name, out, jobsOnly, depth + 1);
            continue;
        }
        if (jobsOnly) {
            // Taken when the first "quillojob" in the name ends it.
            const auto at = e.name.find(u"quillojob");
            if (at == std::u16string::npos || at + 9 != e.name.size()) continue;
        }
        JobFileInfo j;
        j.path = folder + u"\\" + e.name;
        if (jobsOnly) {
            const auto dot = e.name.rfind(u'.');
            j.name = dot == std::u16string::npos ? e.name : e.name.substr(0, dot);
        } else {
            j.name = e.name;
        }
        j.size = e.size;
        j.created = ToFiletime(e.created);
        j.accessed = ToFiletime(e.accessed);
        j.written = ToFiletime(e.written);
        out.push_back(std::move(j));
    }
    return true;
}

int CQuilloImplementation::GetMapsCount(int* count) const {
    if (!count) return 2;
    *count = static_cast<int>(jobs_.size());
    return 0;
}

int CQuilloImplementation::GetMapName(int index, char16_t* buffer, int length) const {
    return CopyName(jobs_, index, buffer, length);
}

int CQuilloImplementation::GetMapInfo(int index, uint32_t* size, FILETIME* created, FILETIME* accessed, FILETIME* written) const {
    return CopyInfo(jobs_, index, size, created, accessed, written);
}

int CQuilloImplementation::GetGeoidFileCount(int* count) {
    if (!count) return 2;
    if (geoidFiles_.empty() && rapiInitialized_) CollectJobFiles(dataDir_ + u"\\Geoids", geoidFiles_, false, 0);
    *count = static_cast<int>(geoidFiles_.size());
    return 0;
}

int CQuilloImplementation::GetGeoidFileName(int index, char16_t* buffer, int length) const {
    return CopyName(geoidFiles_, index, buffer, length);
}

int CQuilloImplementation::GetCoordinateSystemDBName(char16_t* buffer, int length) const {
    CopyToBuffer(u"crs.db3", buffer, length);
    return 0;
}

int CQuilloImplementation::CreateMap(const char16_t* name) const { return (!name || !*name) ? 2 : 3; }

int CQuilloImplementation::IPGetMapName(void*, int index, char16_t* buffer, int length) const {
    return CopyName(ftpJobs_, index, buffer, length);
}

int CQuilloImplementation::IPGetMapInfo(void*, int index, uint32_t* size, FILETIME* created, FILETIME* accessed,
                                        FILETIME* written) const {
    return CopyInfo(ftpJobs_, index, size, created, accessed, written);
}

void CQuilloImplementation::PostProgress(int percent) {
    if (infoWnd_ != 0) PostHostMessage(infoWnd_, kProgressMessage, 0, percent);
}

bool CQuilloImplementation::IsCopyCancelled() const { return cancelled_ && cancelled_(); }

CivilTime CQuilloImplementation::NowUtc() const { return UtcOf(clock_ ? clock_() : std::time(nullptr)); }

CivilTime CQuilloImplementation::TimeOf(int32_t week, int32_t milliseconds) const {
    CivilTime t = GpsTimeToUtc(week, milliseconds, clock_ ? clock_() : std::time(nullptr));
    return t.year == 0 ? NowUtc() : t;
}

}  // namespace fieldlink
