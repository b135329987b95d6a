#include "ProgressForm.h"

#include "ProgressHooks.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace qvx {

namespace {

QFrame* Bevel(QWidget* parent, const char* name) {
    auto* b = new QFrame(parent);
    b->setObjectName(name);
    b->setFrameShape(QFrame::HLine);
    b->setFrameShadow(QFrame::Sunken);
    return b;
}

}  // namespace

TXNV_ProgressForm::TXNV_ProgressForm(QWidget* Owner) : TQVX_MLang_Form(Owner, false) {
    setObjectName("XNV_ProgressForm");
    setWindowTitle("XNV_ProgressForm");
    setModal(false);
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    MainPanel = new QFrame(this);
    MainPanel->setObjectName("MainPanel");
    top->addWidget(MainPanel);
    auto* main = new QVBoxLayout(MainPanel);

    Panel2 = new QFrame(MainPanel);
    Panel2->setObjectName("Panel2");
    auto* p2 = new QVBoxLayout(Panel2);
    Gauge = new QProgressBar(Panel2);
    Gauge->setObjectName("Gauge");
    Gauge->setRange(0, 100);
    Gauge->setValue(0);
    Bevel2 = Bevel(Panel2, "Bevel2");
    ProgressLabel = new QLabel(Panel2);
    ProgressLabel->setObjectName("ProgressLabel");
    lbItems = new QLabel(Panel2);
    lbItems->setObjectName("lbItems");
    p2->addWidget(Gauge);
    p2->addWidget(Bevel2);
    p2->addWidget(ProgressLabel);
    p2->addWidget(lbItems);

    Panel1 = new QFrame(MainPanel);
    Panel1->setObjectName("Panel1");
    auto* p1 = new QVBoxLayout(Panel1);
    Bevel1 = Bevel(Panel1, "Bevel1");
    CancelBtn = new QPushButton("Cancel", Panel1);
    CancelBtn->setObjectName("CancelBtn");
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(CancelBtn);
    row->addStretch();
    p1->addWidget(Bevel1);
    p1->addLayout(row);

    main->addWidget(Panel2);
    main->addWidget(Panel1);
    connect(CancelBtn, &QPushButton::clicked, this, &TXNV_ProgressForm::CancelBtnClick);
    resize(420, 150);
    FormCreate();
    FormCreated();
}

void TXNV_ProgressForm::FormCreate() { Cancelled = false; }

void TXNV_ProgressForm::CancelBtnClick() {
    Cancelled = true;
    CancelBtn->setEnabled(false);
}

void TXNV_ProgressForm::ForwardProgress() {
    if (ThrottledProgressHook && OneSecondElapsed())
        ThrottledProgressHook(Gauge->value() / 100.0, ProgressLabel->text().toStdString());
}

progress::Report TXNV_ProgressForm::Report() { return WindowReport(this); }

}  // namespace qvx
