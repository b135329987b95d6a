// The one formatted message dialog of the desktop program. The program
// installs a dialog service with windows at start-up; without one, messages
// go to the standard error stream and the default button answers. Tests
// install their own service to answer the questions.
#pragma once

#include "core/Format.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qvx {

enum class MsgDlgType { Warning = 0, Error = 1, Information = 2, Confirmation = 3, Custom = 4 };

enum class MsgDlgBtn {
    Yes = 0,
    No = 1,
    OK = 2,
    Cancel = 3,
    Abort = 4,
    Retry = 5,
    Ignore = 6,
    All = 7,
    NoToAll = 8,
    YesToAll = 9,
    Help = 10
};

// A set of buttons, bit n for button n.
class MsgDlgButtons {
public:
    constexpr MsgDlgButtons() = default;
    constexpr MsgDlgButtons(std::initializer_list<MsgDlgBtn> list) {
        for (MsgDlgBtn b : list) bits_ |= 1u << static_cast<int>(b);
    }
    constexpr bool Has(MsgDlgBtn b) const { return (bits_ >> static_cast<int>(b)) & 1u; }
    constexpr uint32_t Bits() const { return bits_; }
    constexpr bool Empty() const { return bits_ == 0; }

private:
    uint32_t bits_ = 0;
};

// Results of a modal dialog: the button pressed.
enum ModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10
};

ModalResult ResultOfButton(MsgDlgBtn button);

struct MessageDialogRequest {
    MsgDlgType type = MsgDlgType::Information;
    std::string text;  // control characters already in place
    MsgDlgButtons buttons{MsgDlgBtn::OK};
    int helpContext = 0;
    MsgDlgBtn defaultButton = MsgDlgBtn::OK;
};

class MessageDialogService {
public:
    virtual ~MessageDialogService() = default;
    // Shows the dialog centred on the screen and returns the pressed button's result.
    virtual int Show(const MessageDialogRequest& request) = 0;
    // The platform's standard display of an exception that is not the program's own.
    virtual void ShowStandardError(const std::string& text) = 0;
};

// Replaces the service (nullptr restores the one without windows); returns the old one.
std::shared_ptr<MessageDialogService> SetMessageDialogService(std::shared_ptr<MessageDialogService> service);
std::shared_ptr<MessageDialogService> CurrentMessageDialogService();

int MessageBoxFmtV(std::string_view format, FormatArgs args, MsgDlgType type, MsgDlgButtons buttons, int helpContext,
                   MsgDlgBtn defaultButton);

inline int MessageBoxFmt(std::string_view format, std::initializer_list<FormatArg> args, MsgDlgType type, MsgDlgButtons buttons,
                         int helpContext = 0, MsgDlgBtn defaultButton = MsgDlgBtn::OK) {
    return MessageBoxFmtV(format, FormatArgs(args.begin(), args.size()), type, buttons, helpContext, defaultButton);
}

void ShowMessageFmtV(std::string_view format, FormatArgs args);

template <class... A>
void ShowMessageFmt(std::string_view format, const A&... args) {
    const FormatArg list[sizeof...(A) + 1] = {FormatArg(args)..., FormatArg(0)};
    ShowMessageFmtV(format, FormatArgs(list, sizeof...(A)));
}

}  // namespace qvx
