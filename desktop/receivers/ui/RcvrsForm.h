// The receivers window: a page control that always offers one page
// "Disconnected", on which the user picks a receiver of the register to
// stream RTCM from.
#pragma once

#include "MLangForm.h"

#include <functional>

class QTabWidget;

namespace qvx {

class TfrmNTRIPmpoint;
class TQZR_QZRV_Dispatcher;

class TRcvrsForm : public TQVX_WinMenu_Form {
    Q_OBJECT
public:
    explicit TRcvrsForm(QWidget* owner = nullptr);
    // A new "Disconnected" page, or none when flag is set and one exists.
    TfrmNTRIPmpoint* AddReceiverPage(bool flag);
    int DisconnectedPages() const;
    // The receiver pool of the pages; the receiver shell's unless a test sets it.
    std::function<TQZR_QZRV_Dispatcher*()> Dispatcher;
    // The register editor of the pages' source-table button.
    std::function<void()> OpenSourceTableEditor;
    QTabWidget* pgMain;
};

// Makes the window on first use, gives it a "Disconnected" page and shows it.
TRcvrsForm& OpenReceiversWindow(QWidget* owner = nullptr);

}  // namespace qvx
