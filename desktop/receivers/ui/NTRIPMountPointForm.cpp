#include "NTRIPMountPointForm.h"
#include "WaitCursor.h"

#include "FormHelpers.h"
#include "NTRIPServersForm.h"
#include "core/Format.h"
#include "core/GeoRoutines.h"
#include "receivers/ReceiverShell.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace qvx {

using formhelpers::Named;
using formhelpers::Q;
using formhelpers::S;

namespace {

constexpr const char* kPanels[] = {"No. GPS",
                                   "No. GLONAS",
                                   "No. Ephemeris",
                                   "X",
                                   "Y",
                                   "Z",
                                   "Clock offset, m",
                                   "Clock offset GLO",
                                   "RMS",
                                   "PDOP",
                                   "Epoch total",
                                   "Epoch calculated",
                                   "Begining",
                                   "First calculated",
                                   "Current time",
                                   "Interval, sec",
                                   "Recordset name",
                                   "RecordsetID"};

QString Money(double v) { return Q(FormatFloatPattern("#,##0.00", v)); }

}  // namespace

TfrmNTRIPmpoint::TfrmNTRIPmpoint(int mode, TfrmNTRIP_servers* casters, QTabWidget* tabs, QWidget* owner)
    : TQVX_WinMenu_Form(owner), Casters(casters), Mode(mode), tabs_(tabs) {
    setWindowTitle("Disconnected");
    auto* top = new QVBoxLayout(this);
    ToolBar = Named(new QToolBar(this), "ToolBar1");
    acStart = Named(ToolBar->addAction("Start"), "acStart");
    acStop = Named(ToolBar->addAction("Stop"), "acStop");
    acClose = Named(ToolBar->addAction("Close"), "acClose");
    acSourceTable = Named(ToolBar->addAction("Source table"), "acSourceTable");
    top->addWidget(ToolBar);

    pnChooser = Named(new QWidget(this), "pnChooser");
    auto* cl = new QHBoxLayout(pnChooser);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->addWidget(new QLabel("Point", pnChooser));
    cbPoints = Named(new QComboBox(pnChooser), "cbPoints");
    cbPoints->setMinimumWidth(180);
    cl->addWidget(cbPoints, 1);
    cbPosFromNav = Named(new QCheckBox("Position from Navigation", pnChooser), "cbPosFromNav");
    cbCRTN = Named(new QCheckBox("CRTN", pnChooser), "cbCRTN");
    cl->addWidget(cbPosFromNav);
    cl->addWidget(cbCRTN);
    top->addWidget(pnChooser);

    gbInfo = Named(new QGroupBox("Mount point info", this), "gbInfo");
    auto* il = new QHBoxLayout(gbInfo);
    auto memo = [&](const char* name, const QString& caption) {
        auto* box = new QVBoxLayout;
        box->addWidget(new QLabel(caption));
        auto* m = Named(new QPlainTextEdit, name);
        m->setReadOnly(true);
        m->setMaximumHeight(80);
        box->addWidget(m);
        il->addLayout(box);
        return m;
    };
    mmReceiver = memo("mmReceiver", "Receiver info");
    mmAntenna = memo("mmAntenna", "Antenna info");
    mmARP = memo("mmARP", "ARP");
    top->addWidget(gbInfo);

    gbObservations = Named(new QGroupBox("Observations", this), "gbObservations");
    auto* ol = new QGridLayout(gbObservations);
    int k = 0;
    for (const char* name : kPanels) {
        auto* value = new QLabel("-");
        value->setFrameShape(QFrame::Panel);
        value->setFrameShadow(QFrame::Sunken);
        value->setMinimumWidth(110);
        value->setAutoFillBackground(true);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ol->addWidget(new QLabel(name), k / 3, (k % 3) * 2);
        ol->addWidget(value, k / 3, (k % 3) * 2 + 1);
        values_[name] = value;
        ++k;
    }
    top->addWidget(gbObservations, 1);
    lbMessage = Named(new QLabel(this), "lbMessage");
    lbMessage->setWordWrap(true);
    top->addWidget(lbMessage);

    connect(acStart, &QAction::triggered, this, [this] { Start(); });
    connect(acStop, &QAction::triggered, this, [this] { Stop(); });
    connect(acClose, &QAction::triggered, this, [this] { ClosePage(); });
    connect(acSourceTable, &QAction::triggered, this, [this] {
        if (OpenSourceTableEditor) OpenSourceTableEditor();
        FillMountPoints();
    });
    if (Mode == kCasterPage) {
        pnChooser->hide();
        acSourceTable->setVisible(false);
    }
    SetStarted(false);
    FormCreated();
}

TfrmNTRIPmpoint::~TfrmNTRIPmpoint() {
    try {
        if (started_) Stop();
    } catch (const std::exception&) {
    }
}

TQZR_QZRV_Dispatcher* TfrmNTRIPmpoint::Pool() const {
    if (Dispatcher) return Dispatcher();
    return &ReceiverDispatcher();
}

bool TfrmNTRIPmpoint::Running() const { return started_; }

QString TfrmNTRIPmpoint::Value(const QString& name) const {
    auto it = values_.find(name);
    return it == values_.end() ? QString() : it->second->text();
}

void TfrmNTRIPmpoint::SetStarted(bool started) {
    started_ = started;
    acStart->setEnabled(!started);
    acStop->setEnabled(started);
    pnChooser->setEnabled(!started);
}

void TfrmNTRIPmpoint::SetCaption(const QString& caption) {
    setWindowTitle(caption);
    if (tabs_ && tabPage_) tabs_->setTabText(tabs_->indexOf(tabPage_), caption);
}

void TfrmNTRIPmpoint::FillMountPoints() {
    const QString remembered = cbPoints->currentText();
    cbPoints->clear();
    TQZR_QZRV_Dispatcher* pool = nullptr;
    try {
        pool = Pool();
    } catch (const std::exception&) {
    }
    if (pool) {
        TSourceTable& t = pool->Register();
        for (int i = 0; i < t.Count(); ++i) {
            const RNTRIPSourceData d = t.GetItems(i);
            if (!d.Mountpoint.empty()) cbPoints->addItem(Q(d.Mountpoint));
        }
    }
    cbPoints->setCurrentIndex(cbPoints->findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void TfrmNTRIPmpoint::Start() {
    auto onEpoch = [this](const TNTRIP_SaverStatus& s) { OnEpoch(s); };
    auto onMessage = [this](uint32_t n, const RStreamMessage* m) { OnMessage(n, m); };
    if (Mode == kCasterPage) {
        if (!Casters || !Casters->Client()) throw ExceptionQVX("Not connected to a caster");
        Casters->Client()->AddMountPoint(PointName, onEpoch, onMessage);
    } else {
        TQZR_QZRV_Dispatcher* pool = Pool();
        const int index = pool->Register().IndexOfMountpoint(S(cbPoints->currentText()));
        if (index >= 0) {
            const int got = [&] {
                const WaitCursor wait;
                return pool->GetMIndex(index);
            }();
            if (got < 0) throw ExceptionQVX("Can not get receiver");
            ReceiverIndex = got;
            const RNTRIPSourceData entry = pool->Register().GetItems(got);
            try {
                pool->StartRTCM(got, onEpoch, onMessage);
            } catch (...) {
                pool->ReleaseMIndex(got);
                ReceiverIndex = -1;
                const std::string error = pool->LastError();
                if (!error.empty()) throw ExceptionQVX(error);
                throw;
            }
            SetCaption(Q(entry.Mountpoint));
        }
        if (ReceiverStarted) ReceiverStarted();
    }
    SetStarted(true);
}

void TfrmNTRIPmpoint::Stop() {
    if (Mode == kCasterPage) {
        if (Casters && Casters->Client()) Casters->Client()->RemoveMountPoint(PointName);
    } else {
        SetCaption("Disconnected");
        if (tabs_ && tabPage_) tabs_->tabBar()->moveTab(tabs_->indexOf(tabPage_), tabs_->count() - 1);
        if (ReceiverIndex >= 0) {
            TQZR_QZRV_Dispatcher* pool = Pool();
            try {
                pool->StopRTCM(ReceiverIndex);
            } catch (const std::exception&) {
            }
            try {
                pool->ReleaseMIndex(ReceiverIndex);
            } catch (const std::exception&) {
            }
            ReceiverIndex = -1;
        }
    }
    SetStarted(false);
}

void TfrmNTRIPmpoint::ClosePage() {
    Stop();
    hide();
    if (tabs_ && tabPage_) {
        tabs_->removeTab(tabs_->indexOf(tabPage_));
        tabPage_->deleteLater();  // the page goes with its tab
    } else {
        deleteLater();
    }
}

void TfrmNTRIPmpoint::OnEpoch(const TNTRIP_SaverStatus& s) {
    auto set = [this](const char* name, const QString& text) { values_[name]->setText(text); };
    set("No. GPS", QString::number(s.GpsSats));
    set("No. GLONAS", QString::number(s.GlonassSats));
    set("No. Ephemeris", QString::number(s.EphemSats));
    QLabel* ephem = values_["No. Ephemeris"];
    QPalette p = ephem->palette();
    p.setColor(QPalette::Window, s.EphemSats == 0 ? QColor(Qt::red) : palette().color(QPalette::Button));
    ephem->setPalette(p);
    set("X", Money(s.X));
    set("Y", Money(s.Y));
    set("Z", Money(s.Z));
    set("Clock offset, m", Money(s.ClockOffset));
    set("Clock offset GLO", Money(s.GlonassClockOffset));
    set("RMS", Money(s.Rms));
    set("PDOP", Money(s.Pdop));
    set("Epoch total", QString::number(s.EpochsAssembled));
    set("Epoch calculated", QString::number(s.StoredEpochs));
    set("Begining", Money(static_cast<double>(s.FirstEpochTime) / 10000.0));
    set("First calculated", Money(static_cast<double>(s.RecordsetStart) / 10000.0));
    set("Current time", Money(static_cast<double>(s.LastEpochTime) / 10000.0));
    set("Interval, sec", Q(FloatToStrDot(s.Interval, -1)));
    set("Recordset name", Q(s.RecordsetName));
    set("RecordsetID", QString::number(s.RecID));
}

void TfrmNTRIPmpoint::OnMessage(uint32_t number, const RStreamMessage* m) {
    if (m) {
        switch (number) {
            case 1005:
            case 1006: {
                std::string t = FormatText("X: %20.3f\nY: %20.3f\nZ: %20.3f\n", m->Station.X, m->Station.Y, m->Station.Z);
                if (number == 1006) t = FormatText("%s\nHeight: %10.3f", t, m->Station.AntennaHeight);
                mmARP->setPlainText(Q(t));
                break;
            }
            case 1007:
            case 1008:
            case 1033:
                mmAntenna->setPlainText(Q(FormatText("Descriptor: %s\nAntenna SID: %d\nSN: %s", m->Descriptor.AntennaDescriptor,
                                                     m->Descriptor.SetupId, m->Descriptor.AntennaSerial)));
                if (number == 1033)
                    mmReceiver->setPlainText(Q(FormatText("Type: %s\nFirmware version: %s\nSN: %s", m->Descriptor.ReceiverType,
                                                          m->Descriptor.Firmware, m->Descriptor.ReceiverSerial)));
                break;
            case kStreamEndedMessage:
                lbMessage->setText(Q(FormatText("%s: %s", m->ErrorClass, m->ErrorMessage)));
                Stop();
                break;
            default:
                break;
        }
    }
    // an epoch of the stream is no message of its own
    if (number == kMsmEpochMessage || number == kLegacyEpochMessage) return;
    // A caster page that is not shown keeps its message line as it is.
    if (Mode == kCasterPage && tabs_ && tabPage_ && tabs_->currentWidget() != tabPage_) return;
    lbMessage->setText(lbMessage->text().right(100) + " " + QString::number(number) + " ");
}

}  // namespace qvx
