// The window-message link: the backing file is mapped for the shared block
// and locked with flock for the named mutex; waits for it are bounded to 100 ms.
#include "device/MessageZava.h"

#include "device/RegistryAccessController.h"

#include <utils/PathHelpers.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace q7kdatabase {

const char16_t* const szMessageZavaWindowClass = u"CorvaneGnssUIWindowClass";
const char16_t* const szMessageZavaTitle = u"Ferrow";
const char16_t* const szMessageZavaName = u"D4B01102_47B2_4714_B8D2_D8943291F682";

namespace {

constexpr uintptr_t kNoticeOpen = 1, kNoticeClosing = 2, kNoticeText = 3;

std::mutex& FinderMutex() {
    static std::mutex m;
    return m;
}

ZavaWindowFinder& Finder() {
    static ZavaWindowFinder finder;
    return finder;
}

}  // namespace

void SetZavaWindowFinder(ZavaWindowFinder finder) {
    std::lock_guard lock(FinderMutex());
    Finder() = std::move(finder);
}

Q7KMessageZava::Q7KMessageZava() {
    {
        std::lock_guard lock(FinderMutex());
        if (Finder()) window_ = Finder()(szMessageZavaWindowClass, szMessageZavaTitle);
    }
    if (!window_) return;
    messageId_ = window_->RegisterMessage(szMessageZavaName);
    counter_ = 0;
    std::u16string dataDir;
    {
        Q7KRegistryAccessController reg;
        char16_t buffer[260] = {};
        uint32_t length = 260;
        if (reg.SetSystem(SystemPC) == dbres::Ok && reg.OpenQ7KCurrentUserKey() == dbres::Ok &&
            reg.GetValue(WCH_REG_DATA_PATH, buffer, length) == dbres::Ok)
            dataDir = buffer;
        reg.CloseKey();
    }
    if (dataDir.empty()) return;
    filePath_ = Util::ToFsPath(dataDir + u"/F_" + szMessageZavaName);
    file_ = ::open(filePath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (file_ < 0) {
        filePath_.clear();
        return;
    }
    bool ok = ::ftruncate(file_, kBlockBytes) == 0;
    if (ok) {
        void* view = ::mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE, MAP_SHARED, file_, 0);
        ok = view != MAP_FAILED;
        if (ok) {
            view_ = view;
            static_cast<char16_t*>(view_)[0] = 0;
        }
    }
    mutex_ = ok;
    if (!ok)
        Close();
    else
        window_->Send(messageId_, kNoticeOpen, 0);
}

Q7KMessageZava::~Q7KMessageZava() { Close(); }

void Q7KMessageZava::Close() {
    if (window_) window_->Send(messageId_, kNoticeClosing, 0);
    if (view_) ::munmap(view_, kBlockBytes);
    view_ = nullptr;
    if (file_ >= 0) {
        // The file lives only as long as the link, as a delete-on-close file does.
        ::unlink(filePath_.c_str());
        ::close(file_);
    }
    file_ = -1;
    mutex_ = false;
}

bool Q7KMessageZava::Lock() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    for (;;) {
        if (::flock(file_, LOCK_EX | LOCK_NB) == 0) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void Q7KMessageZava::Unlock() { ::flock(file_, LOCK_UN); }

DBRes Q7KMessageZava::WriteMessage(const char16_t* text) {
    if (!window_ || !view_ || !mutex_) return dbres::NotOpen;
    if (!Lock()) return dbres::Failure;
    ++counter_;
    auto* block = static_cast<char16_t*>(view_);
    size_t n = 0;
    if (text)
        while (n + 1 < kBlockUnits && text[n]) {
            block[n] = text[n];
            ++n;
        }
    block[n] = 0;
    Unlock();
    window_->Send(messageId_, kNoticeText, static_cast<intptr_t>(counter_));
    return dbres::Ok;
}

DBRes Q7KMessageZava::ReadMessage(std::u16string& text) {
    if (!view_ || !mutex_) return dbres::NotOpen;
    if (!Lock()) return dbres::Failure;
    const auto* block = static_cast<const char16_t*>(view_);
    size_t n = 0;
    while (n < kBlockUnits && block[n]) ++n;
    text.assign(block, n);
    Unlock();
    return dbres::Ok;
}

void Q7KMessageZava::SendKQVEvent(const char* text) {
    if (!window_) return;
    copyData_.kind = 0;
    copyData_.data = text;
    copyData_.bytes = text ? static_cast<uint32_t>(std::strlen(text) + 1) : 0;
    window_->Send(WM_COPYDATA_MESSAGE, 0, reinterpret_cast<intptr_t>(&copyData_));
}

void Q7KMessageZava::SendKQVEvent(const char16_t* text) {
    if (!window_) return;
    copyData_.kind = 0;
    copyData_.data = text;
    copyData_.bytes = text ? static_cast<uint32_t>((std::char_traits<char16_t>::length(text) + 1) * 2) : 0;
    window_->Send(WM_COPYDATA_MESSAGE, 0, reinterpret_cast<intptr_t>(&copyData_));
}

}  // namespace q7kdatabase
