// The link that tells the field software's main window that map data
// changed and passes one text to it: notices by a registered window
// message, longer texts through a 2048-byte shared block backed by a file in
// the data folder and guarded by a lock. Without the field software's
// window (there is none unless one is installed) every operation does
// nothing or answers 3, and nothing is made on disk.
#pragma once

#include "base/DBRes.h"
#include "base/MapvaultExport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace q7kdatabase {

MAPVAULT_API extern const char16_t* const szMessageZavaWindowClass;
MAPVAULT_API extern const char16_t* const szMessageZavaTitle;
MAPVAULT_API extern const char16_t* const szMessageZavaName;

constexpr uint32_t WM_COPYDATA_MESSAGE = 74;

// Laid out as the Windows copy-data record.
struct CopyDataRecord {
    uintptr_t kind = 0;
    uint32_t bytes = 0;
    const void* data = nullptr;
};

// The field software's window as the link sees it.
class IZavaWindow {
public:
    virtual ~IZavaWindow() = default;
    virtual uint32_t RegisterMessage(const std::u16string& name) = 0;
    // Returns when the window has handled the message.
    virtual void Send(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
};

// Finds the window of a class and title; null when there is none. The
// default finder finds nothing: no field software runs here.
using ZavaWindowFinder = std::function<std::shared_ptr<IZavaWindow>(const std::u16string& cls, const std::u16string& title)>;
MAPVAULT_API void SetZavaWindowFinder(ZavaWindowFinder finder);

class MAPVAULT_API Q7KMessageZava {
public:
    static constexpr size_t kBlockBytes = 2048;
    static constexpr size_t kBlockUnits = kBlockBytes / 2;

    Q7KMessageZava();
    ~Q7KMessageZava();
    // The link owns its file, mapping and lock: it is not copied.
    Q7KMessageZava(const Q7KMessageZava&) = delete;
    Q7KMessageZava& operator=(const Q7KMessageZava&) = delete;

    void Close();
    DBRes WriteMessage(const char16_t* text);
    DBRes WriteMessage(const std::u16string& text) { return WriteMessage(text.c_str()); }
    DBRes ReadMessage(std::u16string& text);
    void SendKQVEvent(const char* text);
    void SendKQVEvent(const char16_t* text);
    uint32_t GetMessageID() const { return messageId_; }
    // Not used by the link's callers: sends nothing.
    void SendZavaMessage() {}
    // The backing file's path (empty when none was made).
    const std::string& GetBackingFile() const { return filePath_; }

private:
    bool Lock();
    void Unlock();

    CopyDataRecord copyData_;
    int file_ = -1;
    bool mutex_ = false;
    void* view_ = nullptr;
    std::shared_ptr<IZavaWindow> window_;
    uint32_t messageId_ = 0;
    uint32_t counter_ = 0;
    std::string filePath_;
};

}  // namespace q7kdatabase
