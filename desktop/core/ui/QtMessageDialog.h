// The message dialogs of the desktop program in windows: the program's own
// error dialog and its questions (MessageBoxFmt) as modal message boxes
// centred on the screen.
#pragma once

#include "core/MessageDialog.h"

namespace qvx {

class QtMessageDialogService : public MessageDialogService {
public:
    int Show(const MessageDialogRequest& request) override;
    void ShowStandardError(const std::string& text) override;
};

}  // namespace qvx
