#include "RcvrsForm.h"

#include "FormHelpers.h"
#include "NTRIPMountPointForm.h"

#include <QPointer>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qvx {

TRcvrsForm::TRcvrsForm(QWidget* owner) : TQVX_WinMenu_Form(owner) {
    setWindowTitle("Receivers");
    setAttribute(Qt::WA_DeleteOnClose);
    auto* top = new QVBoxLayout(this);
    pgMain = formhelpers::Named(new QTabWidget(this), "pgMain");
    top->addWidget(pgMain);
    connect(pgMain, &QTabWidget::currentChanged, this, [this](int) { AddReceiverPage(true); });
    resize(760, 560);
    FormCreated();
}

int TRcvrsForm::DisconnectedPages() const {
    int n = 0;
    for (int i = 0; i < pgMain->count(); ++i) n += pgMain->tabText(i) == "Disconnected";
    return n;
}

TfrmNTRIPmpoint* TRcvrsForm::AddReceiverPage(bool flag) {
    if (flag && DisconnectedPages() > 0) return nullptr;
    auto* tab = new QWidget;
    auto* l = new QVBoxLayout(tab);
    l->setContentsMargins(0, 0, 0, 0);
    auto* page = new TfrmNTRIPmpoint(TfrmNTRIPmpoint::kReceiversPage, nullptr, pgMain, tab);
    page->setParent(tab, Qt::Widget);
    l->addWidget(page);
    page->SetTab(tab);
    page->ReceiverStarted = [this] { AddReceiverPage(true); };
    page->Dispatcher = Dispatcher;
    page->OpenSourceTableEditor = OpenSourceTableEditor;
    {
        const QSignalBlocker block(pgMain);
        pgMain->addTab(tab, "Disconnected");
    }
    page->FillMountPoints();
    page->show();
    return page;
}

TRcvrsForm& OpenReceiversWindow(QWidget* owner) {
    static QPointer<TRcvrsForm> window;
    if (!window) window = new TRcvrsForm(owner);
    window->AddReceiverPage(true);
    window->show();
    window->raise();
    return *window;
}

}  // namespace qvx
