// The progress window of the processing manager: a gauge, the current step
// and a log of the operation's lines, with a Close button that asks the
// operation to stop; and the caption fitting of its docked variant.
#pragma once

#include "MLangForm.h"

#include "utils/Progress.h"

#include <functional>
#include <string>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace qvx {

class TQVX_ProcessMemoForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    explicit TQVX_ProcessMemoForm(QWidget* Owner = nullptr);

    void FormCreate();
    void CancelBtnClick();
    void ButtonPanelResize();
    void LogMemoChange() {}
    // Tells the progress hooks of the last log line and the gauge.
    void ForwardProgress();
    // The report an operation drives this window with: the share sets the
    // gauge, a text the step label; the messages are let through and the
    // answer is false once Close was clicked. Safe to call after the window
    // is gone (it then goes on).
    progress::Report Report();

    bool Cancelled = false;
    QFrame* MainPanel;
    QFrame* ButtonPanel;
    QFrame* Bevel1;
    QPushButton* CancelBtn;
    QFrame* Panel2;
    QProgressBar* Gauge;
    QFrame* Bevel2;
    QLabel* ProgressLabel;
    QPlainTextEdit* LogMemo;

protected:
    void resizeEvent(QResizeEvent* e) override;
};

// The docked progress area of the processing window: the label shows the
// text, cut with "..." to the container's width less the label's left edge
// and 16 pixels.
struct TProgressPanel {
    QWidget* Container = nullptr;
    QLabel* CaptionLabel = nullptr;
};
void FitLabelCaption(const TProgressPanel& Panel, const std::string& Text);
// Called by the processing manager after each update of the docked panel.
inline void ProcessIdleHook() {}

}  // namespace qvx
