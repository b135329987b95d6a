#include "SolutionPropsForm.h"

#include "AntennaForms.h"
#include "ProcessSettingsFrames.h"
#include "ResidualsForm.h"
#include "SatsForm.h"
#include "TimeLineForm.h"
#include "core/GeoRoutines.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "processing/ProcessManager.h"
#include "processing/SolutionReader.h"
#include "project/ProcessSettings.h"
#include "project/ProjectProperties.h"
#include "project/Recordset.h"
#include "project/Scenario.h"
#include "project/Vector.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace qvx {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
QString N(double v, int decimals) { return QString::number(v, 'f', decimals); }

}  // namespace

TQVX_SolutionPropsForm::TQVX_SolutionPropsForm(TQVX_ProcessManager& manager, TQVX_Solution& s, const std::string& suffix,
                                               QWidget* parent)
    : TQVX_MLang_Form(parent), manager_(manager), solution_(&s), solutionID_(s.ID) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    setObjectName("QVX_SolutionPropsForm");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Q("Solution properties: " + suffix));
    const bool kinematic = s.VectorType != 0;
    TQVX_Vector* v = s.Vector;
    auto* top = new QVBoxLayout(this);
    PageControl = new QTabWidget;
    top->addWidget(PageControl, 1);

    // Coordinates: start point, end point, increment and its accuracy.
    auto* coords = new QWidget;
    auto* cl = new QFormLayout(coords);
    const TQVX_ProjectProperties* props = manager.Properties();
    std::array<double, 3> start{}, end{};
    bool hasStart = false;
    if (kinematic) {
        start = {s.BaseX + s.dX, s.BaseY + s.dY, s.BaseZ + s.dZ};
        hasStart = true;
    } else if (v && v->Rec1) {
        if (TQVX_Site* site = v->Rec1->GetSite()) {
            start = {site->GetX(), site->GetY(), site->GetZ()};
            end = {start[0] + s.dX, start[1] + s.dY, start[2] + s.dZ};
            hasStart = true;
        }
    }
    auto coordText = [&](const std::array<double, 3>& p) {
        if (!props) return N(p[0], 4) + "  " + N(p[1], 4) + "  " + N(p[2], 4);
        std::string a, b, h;
        props->FormatDisplayCoordinates(a, b, "  ", true, h, p[0], p[1], p[2]);
        return Q(a + "  " + b + "  " + h);
    };
    AddValue(cl, "StartPoint", " Start point ", hasStart ? coordText(start) : QString());
    if (!kinematic && hasStart) {
        AddValue(cl, "EndPoint", " End point ", coordText(end));
        double lat = 0, lon = 0, h = 0;
        XYZToBLH(start[0], start[1], start[2], nullptr, lat, lon, h);
        const double d2r = M_PI / 180;
        const double sl = std::sin(lat * d2r), cl2 = std::cos(lat * d2r), so = std::sin(lon * d2r), co = std::cos(lon * d2r);
        const double dn = -sl * co * s.dX - sl * so * s.dY + cl2 * s.dZ;
        const double de = -so * s.dX + co * s.dY;
        const double du = cl2 * co * s.dX + cl2 * so * s.dY + sl * s.dZ;
        const RLocalSigmas sig = CovarianceXYZToNEU(lat, lon, double(s.SX) * s.SX, double(s.SY) * s.SY, double(s.SZ) * s.SZ,
                                                    double(s.CXY) * s.SX * s.SY, double(s.CXZ) * s.SX * s.SZ,
                                                    double(s.CYZ) * s.SY * s.SZ);
        auto len = [&](double m) { return props ? props->DisplayLength(m) : m; };
        cl->addRow(new QLabel(Q(GetStr(285) + ", m")));
        AddValue(cl, "dN", "dN", N(len(dn), 4));
        AddValue(cl, "dE", "dE", N(len(de), 4));
        AddValue(cl, "dU", "dU", N(len(du), 4));
        AddValue(cl, "sN", "sN", N(len(sig.SN), 4));
        AddValue(cl, "sE", "sE", N(len(sig.SE), 4));
        AddValue(cl, "sU", "sU", N(len(sig.SU), 4));
    }
    PageControl->addTab(coords, "Coordinates");

    // Statistics.
    auto* stats = new QWidget;
    auto* sl = new QFormLayout(stats);
    AddValue(sl, "NumMeas", kinematic ? Q(GetStr(221)) : QString("Num meas"), QString::number(s.NumMeas));
    AddValue(sl, "NumUsed", "Num used", QString::number(s.NumUsed));
    AddValue(sl, "NumAmbig", kinematic ? Q(GetStr(520)) : QString("Num ambig"), QString::number(s.NumAmbig));
    AddValue(sl, "NumFixed", "Num fixed", QString::number(s.NumFixed));
    AddValue(sl, "SatUsed", "Satellites", QString::number(s.SatUsed));
    AddValue(sl, "EpochCount", "Epochs", QString::number(s.EpochCount));
    const double fix = kinematic ? (s.NumMeas != 0 ? s.NumFixed * 100.0 / s.NumMeas : 0.0) : s.ContrastRatio;
    AddValue(sl, "FixRatio", "Fix ratio", N(fix, 1));
    if (!kinematic) {
        AddValue(sl, "dX", "dX", N(s.dX, 4));
        AddValue(sl, "dY", "dY", N(s.dY, 4));
        AddValue(sl, "dZ", "dZ", N(s.dZ, 4));
        AddValue(sl, "Length", "Length", N(std::sqrt(s.dX * s.dX + s.dY * s.dY + s.dZ * s.dZ), 4));
        AddValue(sl, "sX", "sX", N(s.SX, 4));
        AddValue(sl, "sY", "sY", N(s.SY, 4));
        AddValue(sl, "sZ", "sZ", N(s.SZ, 4));
        AddValue(sl, "sD", "sD", N(std::sqrt(double(s.SX) * s.SX + double(s.SY) * s.SY + double(s.SZ) * s.SZ), 4));
        AddValue(sl, "UWE", "UWE", N(s.RmsResID, 3));
    }
    const int mode = props ? props->TimeMode : 0;
    AddValue(sl, "Begin", "Begin time", Q(TQVX_Scenario::FormatTime(mode, "", true, s.GPSTimeBeg)));
    AddValue(sl, "End", "End time", Q(TQVX_Scenario::FormatTime(mode, "", true, s.GPSTimeEnd)));
    PageControl->addTab(stats, "Statistics");

    // Antennas of both record sets, side by side and read-only.
    if (v && v->Rec1 && v->Rec2 && v->Rec1->Antenna && v->Rec2->Antenna) {
        auto* ant = new QWidget;
        auto* al = new QHBoxLayout(ant);
        for (TQVX_Recordset* r : {v->Rec1, v->Rec2}) {
            auto* f = new TQVX_AntennaForm(r->Antenna.get(), manager.ParamDatabase());
            f->setWindowFlags(Qt::Widget);
            f->setWindowTitle(Q(r->Name));
            f->setEnabled(false);
            al->addWidget(f);
        }
        PageControl->addTab(ant, "Antenna");
    }

    // Satellites with their time line (not for a vector of observation files).
    if (v && !v->OFile) {
        auto* sats = new QWidget;
        auto* vl = new QVBoxLayout(sats);
        auto* line = new TQVX_TimeLineForm;
        line->setMinimumHeight(158);
        line->setEnabled(false);
        RTimeLineInput in;
        in.DataBegin = v->CommonBeg;
        in.DataEnd = v->CommonEnd;
        in.WindowBegin = s.GPSTimeBeg;
        in.WindowEnd = s.GPSTimeEnd;
        in.Step = v->SatelliteStep();
        line->SetData(&s.GetSatellites(), in, v->CommonInterval(), mode);
        vl->addWidget(line, 1);
        auto* frame = new TQVX_SatsForm;
        frame->RowCount = 12;
        frame->LoadSatellites(s.GetSatellites());
        frame->setEnabled(false);
        vl->addWidget(frame);
        PageControl->addTab(sats, "Satellites");
    }

    // Settings used, read-only.
    if (TQVX_ProcessSettings* ps = s.GetProcessSettings(); ps && ps->EngineSettings) {
        settings_ = std::make_unique<TQVX_ProcessSettings>(manager.ProjectDatabase());
        settings_->Assign(*ps);
        auto* page = new QWidget;
        auto* pl = new QVBoxLayout(page);
        pl->addWidget(new QLabel(kinematic ? "C kinematic" : settings_->Engine == 1 ? "C static" : "A static"));
        TQVX_ProcessSettingsForm* f = nullptr;
        if (settings_->Engine == 1)
            f = new TQVX_RTKSettingsForm(settings_.get(), manager.ProjectDatabase(), props ? props->DisplayCoordSysID : 0);
        else
            f = new TQVX_StaticSettingsForm(settings_.get());
        f->SetEditable(false);
        pl->addWidget(f, 1);
        PageControl->addTab(page, "Settings");
    }
    PageControl->setCurrentIndex(0);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnResiduals = new QPushButton("Residuals");
    btnResiduals->setObjectName("btnResiduals");
    btnResiduals->setEnabled(s.HasResiduals);
    btnDelete = new QPushButton("Delete");
    btnDelete->setObjectName("btnDelete");
    CloseBtn = new QPushButton("Close");
    CloseBtn->setObjectName("CloseBtn");
    buttons->addWidget(btnResiduals);
    buttons->addSpacing(8);
    buttons->addWidget(btnDelete);
    buttons->addSpacing(8);
    buttons->addWidget(CloseBtn);
    buttons->addStretch();
    top->addLayout(buttons);
    connect(btnResiduals, &QPushButton::clicked, this, [this] { btnResidualsClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(CloseBtn, &QPushButton::clicked, this, &QWidget::close);
    resize(620, 420);
}

TQVX_SolutionPropsForm::~TQVX_SolutionPropsForm() = default;

void TQVX_SolutionPropsForm::AddValue(QFormLayout* layout, const char* name, const QString& label, const QString& value) {
    auto* l = new QLabel(value);
    l->setObjectName(name);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addRow(label, l);
}

std::string TQVX_SolutionPropsForm::ValueOf(const char* name) const {
    const auto* l = findChild<QLabel*>(name);
    return l ? l->text().toStdString() : std::string();
}

bool TQVX_SolutionPropsForm::btnDeleteClick() {
    if (!solution_) return false;
    if (MessageBoxFmt("%s", {GetStr(128)}, MsgDlgType::Confirmation, {MsgDlgBtn::Yes, MsgDlgBtn::No}) != mrYes) return false;
    manager_.DeleteSolution(solution_);
    solution_ = nullptr;
    manager_.InvalidateLayers(1u << 5, true);
    if (SolutionDeleted) SolutionDeleted();
    close();
    return true;
}

void TQVX_SolutionPropsForm::btnResidualsClick() {
    if (solution_) ShowSolutionResiduals(manager_, *solution_, this);
}

}  // namespace qvx
