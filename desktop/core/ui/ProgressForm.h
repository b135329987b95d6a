// The modeless progress window of long operations: a gauge in percent, a
// text line, an item line and a Cancel button whose click the operation
// sees at its next progress report.
#pragma once

#include "MLangForm.h"

#include "utils/Progress.h"

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

namespace qvx {

class TXNV_ProgressForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    explicit TXNV_ProgressForm(QWidget* Owner = nullptr);

    void FormCreate();
    void CancelBtnClick();
    // Tells the throttled progress hook of the label and the gauge.
    void ForwardProgress();
    // The report an operation drives this window with: the share sets the
    // gauge, a text the label; the messages are let through and the answer
    // is false once Cancel was clicked. Safe to call after the window is gone
    // (it then goes on).
    progress::Report Report();

    bool Cancelled = false;
    QFrame* MainPanel;
    QFrame* Panel1;
    QFrame* Bevel1;
    QPushButton* CancelBtn;
    QFrame* Panel2;
    QProgressBar* Gauge;
    QFrame* Bevel2;
    QLabel* ProgressLabel;
    QLabel* lbItems;
};

}  // namespace qvx
