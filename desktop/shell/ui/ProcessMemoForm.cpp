/*
 * Builds the modeless progress window from nested frames and layouts, and passes its state on to
 * the progress hooks. The log memo and the gauge hold the state that ForwardProgress reads, while
 * the button sets the Cancelled flag. Report hands out the object through which an operation
 * drives the window. FitLabelCaption stands apart from the form and works on a panel given by the
 * caller.
 */
#include "ProcessMemoForm.h"

#include "ProgressHooks.h"
#include "shell/OtherFunction.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

namespace qvx {

TQVX_ProcessMemoForm::TQVX_ProcessMemoForm(QWidget* Owner) : TQVX_MLang_Form(Owner, true) {
    setObjectName("QVX_ProcessMemoForm");
    setWindowTitle("Progress");
    setModal(false);
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    MainPanel = new QFrame(this);
    MainPanel->setObjectName("MainPanel");
    top->addWidget(MainPanel);
    auto* main = new QVBoxLayout(MainPanel);

    ButtonPanel = new QFrame(MainPanel);
    ButtonPanel->setObjectName("ButtonPanel");
    // This panel has no layout, so Bevel1 and CancelBtn stay where ButtonPanelResize puts them on
    // a resize of the form.
    ButtonPanel->setFixedHeight(44);
    Bevel1 = new QFrame(ButtonPanel);
    Bevel1->setObjectName("Bevel1");
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    CancelBtn = new QPushButton("Close", ButtonPanel);
    CancelBtn->setObjectName("CancelBtn");
    CancelBtn->resize(88, 26);

    Panel2 = new QFrame(MainPanel);
    Panel2->setObjectName("Panel2");
    auto* p2 = new QVBoxLayout(Panel2);
    Gauge = new QProgressBar(Panel2);
    Gauge->setObjectName("Gauge");
    Gauge->setRange(0, 100);
    Bevel2 = new QFrame(Panel2);
    Bevel2->setObjectName("Bevel2");
    Bevel2->setFrameShape(QFrame::HLine);
    Bevel2->setFrameShadow(QFrame::Sunken);
    ProgressLabel = new QLabel("ProgressLabel", Panel2);
    ProgressLabel->setObjectName("ProgressLabel");
    LogMemo = new QPlainTextEdit(Panel2);
    LogMemo->setObjectName("LogMemo");
    LogMemo->setReadOnly(true);
    p2->addWidget(Gauge);
    p2->addWidget(Bevel2);
    p2->addWidget(ProgressLabel);
    p2->addWidget(LogMemo, 1);

    main->addWidget(Panel2, 1);
    main->addWidget(ButtonPanel);
    connect(CancelBtn, &QPushButton::clicked, this, &TQVX_ProcessMemoForm::CancelBtnClick);
    connect(LogMemo, &QPlainTextEdit::textChanged, this, &TQVX_ProcessMemoForm::LogMemoChange);
    resize(520, 360);
    FormCreate();
    FormCreated();
}

void TQVX_ProcessMemoForm::FormCreate() { Cancelled = false; }

// Raises the flag and leaves the window open; closing is not part of the click.
void TQVX_ProcessMemoForm::CancelBtnClick() { Cancelled = true; }

void TQVX_ProcessMemoForm::ButtonPanelResize() {
    Bevel1->setGeometry(0, 0, ButtonPanel->width(), 2);
    CancelBtn->move((ButtonPanel->width() - CancelBtn->width()) / 2, (ButtonPanel->height() - CancelBtn->height()) / 2);
}

void TQVX_ProcessMemoForm::resizeEvent(QResizeEvent* e) {
    TQVX_MLang_Form::resizeEvent(e);
    ButtonPanelResize();
}

// Sends the gauge as a share, 45 becoming 0.45, with the text of the last log block. An empty
// document still counts one block, hence the separate isEmpty test. With 3 blocks, number 2 is
// read, as blocks count from 0.
void TQVX_ProcessMemoForm::ForwardProgress() {
    const int lines = LogMemo->document()->blockCount();
    const bool hasLines = !LogMemo->document()->isEmpty();
    if (!hasLines) return;
    const std::string last = LogMemo->document()->findBlockByNumber(lines - 1).text().toStdString();
    const double fraction = Gauge->value() / 100.0;
    if (ProgressHook) ProgressHook(fraction, last);
    // The hook is tested first, so OneSecondElapsed is not called while no throttled hook is set.
    if (ThrottledProgressHook && OneSecondElapsed()) ThrottledProgressHook(fraction, last);
}

progress::Report TQVX_ProcessMemoForm::Report() { return WindowReport(this); }

// A container 300 wide with the label at x 20 leaves 300 - 20 - 16 = 264 pixels. A text of 264 is
// shown whole; one of 265 is shortened with a bound of 263. If either widget is null, nothing
// happens.
void FitLabelCaption(const TProgressPanel& Panel, const std::string& Text) {
    if (!Panel.Container || !Panel.CaptionLabel) return;
    const int available = Panel.Container->width() - Panel.CaptionLabel->x() - 16;
    const QFontMetrics fm(Panel.CaptionLabel->font());
    auto width = [&](std::string_view t) {
        return fm.horizontalAdvance(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())));
    };
    if (width(Text) <= available) {
        Panel.CaptionLabel->setText(QString::fromStdString(Text));
        return;
    }
    // Narrower than the width: one pixel less than EllipsizeText's bound.
    Panel.CaptionLabel->setText(QString::fromStdString(EllipsizeText(Text, available - 1, width)));
}

}  // namespace qvx
