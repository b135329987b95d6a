/*
 * Shows message boxes through one replaceable service shared by the whole process. MessageBoxFmtV
 * formats the text, fills a request and passes it to whichever service is current. Until another
 * is set, a console service prints to stderr and answers with the default button.
 */
#include "core/MessageDialog.h"

#include <iostream>
#include <mutex>

namespace qvx {
namespace {

const char* TypeName(MsgDlgType t) {
    switch (t) {
        case MsgDlgType::Warning:
            return "Warning";
        case MsgDlgType::Error:
            return "Error";
        case MsgDlgType::Information:
            return "Information";
        case MsgDlgType::Confirmation:
            return "Confirm";
        case MsgDlgType::Custom:
            return "Message";
    }
    // Reached only by a value outside the enumerators, which a cast can produce.
    return "Message";
}

// Without windows: the text goes to stderr and the default button answers.
class ConsoleDialogService : public MessageDialogService {
public:
    int Show(const MessageDialogRequest& r) override {
        std::cerr << TypeName(r.type) << ": " << r.text << std::endl;
        return ResultOfButton(r.defaultButton);
    }
    void ShowStandardError(const std::string& text) override { std::cerr << "Error: " << text << std::endl; }
};

// The mutex guards the pointer only, not the calls made on the service.
struct ServiceSlot {
    std::mutex mutex;
    std::shared_ptr<MessageDialogService> service = std::make_shared<ConsoleDialogService>();
};

// Built on first use, which C++ makes thread-safe, so dialogs also work during static
// initialization.
ServiceSlot& Slot() {
    static ServiceSlot s;
    return s;
}

}  // namespace

ModalResult ResultOfButton(MsgDlgBtn b) {
    switch (b) {
        case MsgDlgBtn::Yes:
            return mrYes;
        case MsgDlgBtn::No:
            return mrNo;
        case MsgDlgBtn::OK:
            return mrOk;
        case MsgDlgBtn::Cancel:
            return mrCancel;
        case MsgDlgBtn::Abort:
            return mrAbort;
        case MsgDlgBtn::Retry:
            return mrRetry;
        case MsgDlgBtn::Ignore:
            return mrIgnore;
        case MsgDlgBtn::All:
            return mrAll;
        case MsgDlgBtn::NoToAll:
            return mrNoToAll;
        case MsgDlgBtn::YesToAll:
            return mrYesToAll;
        case MsgDlgBtn::Help:
            // Help gives no result of its own, the same as an unknown value.
            return mrNone;
    }
    return mrNone;
}

// Returns the service that was replaced, so a caller can put it back later. Null brings back
// console output, which keeps the slot from ever being empty.
std::shared_ptr<MessageDialogService> SetMessageDialogService(std::shared_ptr<MessageDialogService> service) {
    auto& s = Slot();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!service) service = std::make_shared<ConsoleDialogService>();
    std::swap(s.service, service);
    return service;
}

// The caller gets its own shared_ptr, so the service lives through a Show even if it is replaced
// meanwhile. The lock is released before Show runs, so a dialog may itself open another or change
// the service.
std::shared_ptr<MessageDialogService> CurrentMessageDialogService() {
    auto& s = Slot();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.service;
}

int MessageBoxFmtV(std::string_view format, FormatArgs args, MsgDlgType type, MsgDlgButtons buttons, int helpContext,
                   MsgDlgBtn defaultButton) {
    MessageDialogRequest r;
    r.type = type;
    r.text = WideFormatEscV(format, args);
    r.buttons = buttons;
    r.helpContext = helpContext;
    r.defaultButton = defaultButton;
    return CurrentMessageDialogService()->Show(r);
}

void ShowMessageFmtV(std::string_view format, FormatArgs args) {
    MessageBoxFmtV(format, args, MsgDlgType::Information, {MsgDlgBtn::OK}, 0, MsgDlgBtn::OK);
}

}  // namespace qvx
