#include "NMEADlg.h"

#include "ConnectPropsForm.h"
#include "FormHelpers.h"
#include "core/MessageDialog.h"
#include "core/ProgramMessages.h"
#include "receivers/ReceiverShell.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cctype>
#include <cmath>
#include <cstdio>

namespace qvx {

using formhelpers::Named;
using formhelpers::Q;
using formhelpers::S;

namespace {

// The solution-type names by GGA fix quality that a layer can show.
constexpr std::pair<int, const char*> kQualities[] = {
    {0, "All"}, {1, "Stand-alone"}, {2, "Code-diff"}, {4, "RTK-Fix"}, {5, "RTK-Float"}};

QDoubleSpinBox* Spin(const char* name, double max, int decimals) {
    auto* s = Named(new QDoubleSpinBox, name);
    s->setRange(0, max);
    s->setDecimals(decimals);
    return s;
}

}  // namespace

int64_t MaxTimeSpanOf(const std::string& text) {
    constexpr int64_t kDay = 864000000;
    const size_t n = text.size();
    if (n < 8) return kDay;
    auto two = [&](size_t at, int& out) {
        if (!std::isdigit(static_cast<unsigned char>(text[at])) || !std::isdigit(static_cast<unsigned char>(text[at + 1])))
            return false;
        out = (text[at] - '0') * 10 + (text[at + 1] - '0');
        return true;
    };
    int h = 0, m = 0, s = 0;
    if (!two(n - 2, s) || !two(n - 5, m) || !two(n - 8, h)) return kDay;
    return (static_cast<int64_t>(s) + 60 * m + 3600 * static_cast<int64_t>(h)) * 10000;
}

TQVXNMEADlg::TQVXNMEADlg(QWidget* owner) : TQVX_MLang_Form(owner, false) {
    setWindowTitle("NMEA");
    auto* top = new QVBoxLayout(this);
    Bevel1 = Named(new QFrame(this), "Bevel1");
    Bevel1->setFrameShape(QFrame::StyledPanel);
    auto* bl = new QVBoxLayout(Bevel1);
    auto* receiverRow = new QHBoxLayout;
    receiverRow->addWidget(new QLabel("Receiver", Bevel1));
    cbMountPoints = Named(new QComboBox(Bevel1), "cbMountPoints");
    cbMountPoints->setMinimumWidth(200);
    receiverRow->addWidget(cbMountPoints, 1);
    tbProps = Named(new QToolButton(Bevel1), "tbProps");
    tbProps->setText("...");
    tbProps->setToolTip("Connections properties");
    receiverRow->addWidget(tbProps);
    bl->addLayout(receiverRow);

    pProps = Named(new QWidget(Bevel1), "pProps");
    auto* g = new QGridLayout(pProps);
    g->setContentsMargins(0, 8, 0, 0);
    int r = 0;
    g->addWidget(new QLabel("Solution Type"), r, 0);
    cbSolutionType = Named(new QComboBox, "cbSolutionType");
    g->addWidget(cbSolutionType, r++, 1, 1, 3);
    g->addWidget(new QLabel("Snaped to"), r, 0);
    lbSnapTo = Named(new QLabel, "lbSnapTo");
    g->addWidget(lbSnapTo, r, 1, 1, 2);
    spSnapTo = Named(new QPushButton("Snap to..."), "spSnapTo");
    g->addWidget(spSnapTo, r++, 3);
    g->addWidget(new QLabel("Alarm, m"), r++, 0);
    rseAlarmN = Spin("rseAlarmN", 1e6, 3);
    rseAlarmE = Spin("rseAlarmE", 1e6, 3);
    rseAlarmU = Spin("rseAlarmU", 1e6, 3);
    int c = 0;
    for (auto [label, spin] : {std::pair{"North", rseAlarmN}, {"East", rseAlarmE}, {"Up", rseAlarmU}}) {
        auto* box = new QVBoxLayout;
        box->addWidget(new QLabel(label));
        box->addWidget(spin);
        g->addLayout(box, r, c++);
    }
    ++r;
    g->addWidget(new QLabel("Executable file name"), r++, 0, 1, 4);
    edFileName = Named(new QLineEdit, "edFileName");
    g->addWidget(edFileName, r, 0, 1, 3);
    sbOpen = Named(new QToolButton, "sbOpen");
    sbOpen->setText("...");
    g->addWidget(sbOpen, r++, 3);
    cbSaveLog = Named(new QCheckBox("Save log"), "cbSaveLog");
    g->addWidget(cbSaveLog, r++, 0, 1, 4);
    g->addWidget(new QLabel("Maximum time span"), r, 0);
    meTime = Named(new QLineEdit, "meTime");
    meTime->setInputMask("00:00:00");
    meTime->setText("24:00:00");
    g->addWidget(meTime, r, 1);
    g->addWidget(new QLabel("HH:MM:SS"), r++, 2);
    g->addWidget(new QLabel("Data sampling"), r, 0);
    spePeriodTime = Spin("spePeriodTime", 999999.9, 1);
    spePeriodTime->setValue(1);
    g->addWidget(spePeriodTime, r, 1);
    g->addWidget(new QLabel("seconds"), r++, 2);
    bl->addWidget(pProps);
    pProps->hide();
    top->addWidget(Bevel1);

    auto* buttons = new QHBoxLayout;
    btStart = Named(new QPushButton("Start", this), "btStart");
    btStop = Named(new QPushButton("Stop", this), "btStop");
    btStopAll = Named(new QPushButton("Stop all", this), "btStopAll");
    OKBtn = Named(new QPushButton("OK", this), "OKBtn");
    buttons->addStretch(1);
    for (QPushButton* b : {btStart, btStop, btStopAll, OKBtn}) buttons->addWidget(b);
    buttons->addStretch(1);
    top->addLayout(buttons);

    connect(btStart, &QPushButton::clicked, this, [this] { Start(); });
    connect(btStop, &QPushButton::clicked, this, [this] { Stop(); });
    connect(btStopAll, &QPushButton::clicked, this, [this] { StopAll(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { Ok(); });
    connect(tbProps, &QToolButton::clicked, this, [this] { Properties(); });
    connect(spSnapTo, &QPushButton::clicked, this, [this] { SnapTo(); });
    connect(sbOpen, &QToolButton::clicked, this, [this] { OpenExecutable(); });

    FillEntries();
    FillSolutionTypes();
    FormCreated();
}

TQVXNMEADlg::~TQVXNMEADlg() = default;

TSourceTable* TQVXNMEADlg::Table() const {
    if (Register) return Register();
    return &ReceiverShell().SourceTable();
}

void TQVXNMEADlg::FillEntries() {
    const QString remembered = cbMountPoints->currentText();
    cbMountPoints->clear();
    if (!FirstChoice.empty()) cbMountPoints->addItem(Q(FirstChoice), -1);
    TSourceTable* t = nullptr;
    try {
        t = Table();
    } catch (const std::exception&) {
        // No register yet (no parameter database): the list stays empty.
    }
    if (t)
        for (int i = 0; i < t->Count(); ++i) {
            const RNTRIPSourceData d = t->GetItems(i);
            if (!d.Mountpoint.empty()) cbMountPoints->addItem(Q(d.Mountpoint), i);
        }
    cbMountPoints->setCurrentIndex(cbMountPoints->findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void TQVXNMEADlg::FillSolutionTypes() {
    const int remembered = cbSolutionType->currentIndex();
    cbSolutionType->clear();
    for (auto [quality, name] : kQualities) cbSolutionType->addItem(name, quality);
    cbSolutionType->setCurrentIndex(remembered);
}

void TQVXNMEADlg::showEvent(QShowEvent* e) {
    FillEntries();
    FillSolutionTypes();
    TQVX_MLang_Form::showEvent(e);
}

void TQVXNMEADlg::WndProc(const platform::WindowMessage& message) {
    if (message.id == kMsgSourceTableChanged) FillEntries();
    // 20011 (a position stored) needs nothing here.
    TQVX_MLang_Form::WndProc(message);
}

void TQVXNMEADlg::LayoutForLayer() {
    setWindowTitle("NMEA");
    for (QPushButton* b : {btStart, btStop, btStopAll}) b->hide();
    pProps->show();
    ShowSnapObject();
    adjustSize();
}

void TQVXNMEADlg::LayoutForAutoProcess() {
    PropsType = 5;
    setWindowTitle("Send Process");
    for (QPushButton* b : {btStart, btStop, btStopAll}) b->hide();
    pProps->hide();
    adjustSize();
}

void TQVXNMEADlg::SelectMountPoint(const std::string& name) {
    const int at = cbMountPoints->findText(Q(name), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at >= 0) cbMountPoints->setCurrentIndex(at);
}

void TQVXNMEADlg::SelectSolutionType(int quality) {
    const int at = cbSolutionType->findData(quality);
    if (at >= 0) cbSolutionType->setCurrentIndex(at);
}

int TQVXNMEADlg::SolutionType() const { return cbSolutionType->currentIndex() < 0 ? 0 : cbSolutionType->currentData().toInt(); }

std::string TQVXNMEADlg::MountPoint() const { return S(cbMountPoints->currentText()); }

int64_t TQVXNMEADlg::GetMaxTimeSpan() const { return MaxTimeSpanOf(S(meTime->text())); }

void TQVXNMEADlg::SetMaxTimeSpan(int64_t span) {
    const int64_t seconds = std::llround(static_cast<double>(span) / 10000.0);
    char text[32];
    std::snprintf(text, sizeof text, "%.2lld:%.2lld:%.2lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    meTime->setText(text);
}

void TQVXNMEADlg::Start() {
    if (MountPoint().empty()) return;
    if (!NmeaReceiver) {
        const platform::HWND window = Handle();
        TXNV_Database* project = ProjectDatabase ? ProjectDatabase() : nullptr;
        if (!project && ReceiverShellSettings().Project) project = ReceiverShellSettings().Project();
        if (!project) throw ExceptionQVX("No project is open");
        NmeaReceiver = std::make_unique<TQVX_NmeaRcvr>(
            [window](uint32_t m, uintptr_t w, intptr_t l) {
                platform::PostMessage(window, m, static_cast<platform::WPARAM>(w), static_cast<platform::LPARAM>(l));
            },
            project);
    }
    NmeaReceiver->Start(MountPoint(), spePeriodTime->value());
}

void TQVXNMEADlg::Stop() {
    if (!MountPoint().empty() && NmeaReceiver) NmeaReceiver->Stop(MountPoint());
}

void TQVXNMEADlg::StopAll() { NmeaReceiver.reset(); }

void TQVXNMEADlg::Ok() {
    if (MountPoint().empty()) {
        MessageBoxFmt("No Select Receiver", {}, MsgDlgType::Error, {MsgDlgBtn::OK});
        return;
    }
    accept();
}

void TQVXNMEADlg::Properties() {
    if (EditProperties) {
        EditProperties(PropsType);
    } else {
        TXNV_Database* param = ParamDatabase ? ParamDatabase() : nullptr;
        if (!param && ReceiverShellSettings().Param) param = ReceiverShellSettings().Param();
        if (!param) return;
        EditConnections(*param, *Table(), PropsType, this);
    }
    FillEntries();
}

void TQVXNMEADlg::SnapTo() {
    if (ChooseSnapObject) {
        uint8_t kind = SnapKind;
        int32_t id = SnapId;
        const int result = ChooseSnapObject(kind, id);
        if (result == 1 || result == 3) {
            SnapKind = kind;
            SnapId = id;
        }
    }
    ShowSnapObject();
}

void TQVXNMEADlg::ShowSnapObject() { lbSnapTo->setText(SnapCaption ? Q(SnapCaption(SnapKind, SnapId)) : QString()); }

void TQVXNMEADlg::OpenExecutable() {
    const std::string filter = "Executable (*.exe, *.bat)|*.exe; *.bat";
    std::string name;
    if (SelectOpenFileName)
        name = SelectOpenFileName(filter);
    else
        name = S(QFileDialog::getOpenFileName(this, {}, {}, "Executable (*)"));
    if (!name.empty()) edFileName->setText(Q(name));
}

TQVXNMEADlg& NMEADlg() {
    static QPointer<TQVXNMEADlg> dialog;
    if (!dialog) dialog = new TQVXNMEADlg;
    return *dialog;
}

}  // namespace qvx
