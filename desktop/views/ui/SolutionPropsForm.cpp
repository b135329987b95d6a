/*
 * Builds the tabbed property window of one solution. The constructor works out the start and end
 * points in X, Y, Z, picks a coordinate system for the coordinate frames, and then lets one
 * builder for each remaining page append its tab. For a static solution the two frames are tied
 * together through their OnRefresh callbacks, and a change in either ends in UpdateIncrement,
 * which rewrites the increment labels. Methods that run after construction reach the solution
 * through solution_, which becomes null once it is deleted, so they test it first. The frames
 * point to coordSys_ and must be destroyed before it.
 */
#include "SolutionPropsForm.h"
#include "WaitCursor.h"

#include "AntennaForms.h"
#include "ProcessSettingsFrames.h"
#include "ResidualsForm.h"
#include "SatsForm.h"
#include "TimeLineForm.h"
#include "YQVCoordSysTabsForm.h"
#include "YQVCoordinatesForm.h"
#include "coordsys/YQVCoordSys.h"
#include "core/GeoRoutines.h"
#include "core/Params.h"
#include "core/Units.h"
#include "core/Wgs84Definitions.h"
#include "localization/VectorGeometry.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "processing/ProcessManager.h"
#include "processing/SolutionReader.h"
#include "project/ProcessSettings.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Scenario.h"
#include "project/Vector.h"

#include <QApplication>
#include <QFormLayout>
#include <QGridLayout>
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

// The page builders may use s directly because they finish inside the constructor; code that runs
// later has to go through solution_. The ID is copied, so SolutionID() still answers after the
// solution has been deleted.
TQVX_SolutionPropsForm::TQVX_SolutionPropsForm(TQVX_ProcessManager& manager, TQVX_Solution& s, const std::string& suffix,
                                               QWidget* parent)
    : TQVX_MLang_Form(parent), manager_(manager), solution_(&s), solutionID_(s.ID) {
    const WaitCursor wait;
    setObjectName("QVX_SolutionPropsForm");
    // With this attribute the form has to be created with new: closing it deletes it, which an
    // object on the stack would not survive.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Q("Solution properties: " + suffix));
    // Type 0 is the static case; any other value is treated as kinematic, here and in the page
    // builders.
    const bool kinematic = s.VectorType != 0;
    TQVX_Vector* v = s.Vector;
    auto* top = new QVBoxLayout(this);
    PageControl = new QTabWidget;
    top->addWidget(PageControl, 1);

    // Coordinates: start point, end point, increment and its accuracy.
    auto* coords = new QWidget;
    auto* cl = new QVBoxLayout(coords);
    std::array<double, 3> start{}, end{};
    bool hasStart = false;
    if (kinematic) {
        // A kinematic solution has a single point, the base plus the increment: BaseX 1000.0 and
        // dX 2.5 give 1002.5. hasEnd_ stays false, so neither an end frame nor the increment panel
        // is built.
        start = {s.BaseX + s.dX, s.BaseY + s.dY, s.BaseZ + s.dZ};
        hasStart = true;
    } else if (v && v->Rec1) {
        // A static vector starts at the site of its first record set, not at the stored base, and
        // its end is that position plus the increment. When the vector, the record set or the site
        // is missing, hasStart stays false and the tab gets no frames.
        if (TQVX_Site* site = v->Rec1->GetSite()) {
            start = {site->GetX(), site->GetY(), site->GetZ()};
            end = {start[0] + s.dX, start[1] + s.dY, start[2] + s.dZ};
            hasEnd_ = true;
            hasStart = true;
        }
    }
    // Kept because UpdateIncrement needs the start position again later to turn the sigmas.
    start_ = start;
    // The frames show the map window's system when it is shown, else WGS 84
    // geodetic; the project's systems are offered beside it.
    try {
        // The first MapCoordSys() asks whether a function is installed, the second fetches and
        // calls it; the call itself may still return null. The map's system is only read for its
        // kind, name and definition, so the form works on an object of its own.
        const TQVX_YQVCoordSys* map = MapCoordSys() ? MapCoordSys()() : nullptr;
        coordSys_ = std::make_unique<TQVX_YQVCoordSys>();
        if (map)
            coordSys_->LoadFromXml(map->Kind, map->Name, map->GetDefinition());
        else
            coordSys_->LoadFromXml("GEODETIC", "WGS 84", wgs84::GeographicDefinition());
    } catch (const std::exception&) {
        coordSys_.reset();  // without the coordinate library: X, Y, Z only
    }
    // Adds a caption and a panel to the coordinates tab and embeds a read-only frame there. The
    // frame is handed a plain pointer to coordSys_, which this form owns; when no system could be
    // loaded, that step is skipped and the frame is still built.
    auto frame = [&](const char* name, const char* title, const std::array<double, 3>& p) {
        auto* caption = new QLabel(title);
        caption->setObjectName(QString(name) + "Title");
        cl->addWidget(caption);
        auto* panel = new QWidget;
        panel->setMinimumHeight(132);
        cl->addWidget(panel);
        auto* f = new TQVX_YQVCoordinatesForm(manager.ProjectDatabase(), panel);
        f->setObjectName(name);
        // Makes a form that could be a window of its own an ordinary child inside the panel.
        f->setWindowFlags(Qt::Widget);
        if (coordSys_) f->SetCoordSys(coordSys_.get(), true, false);
        f->EmbedInto(panel, p[0], p[1], p[2]);
        f->SetEditable(false);
        return f;
    };
    if (hasStart) StartFrame = frame("StartPoint", " Start point ", start);
    // hasEnd_ is only set together with hasStart, so both frames exist from here on. The panel
    // must create its labels before UpdateIncrement fills them. The explicit first update is
    // needed because the OnRefresh callbacks are installed after the frames were embedded.
    if (!kinematic && hasEnd_) {
        EndFrame = frame("EndPoint", " End point ", end);
        cl->addWidget(BuildIncrementPanel());
        LinkStartAndEndFrames();
        UpdateIncrement();
    }
    cl->addStretch(1);
    PageControl->addTab(coords, "Coordinates");

    BuildStatisticsPage(s);
    BuildAntennaPage(s);
    BuildSatellitesPage(s);
    BuildSettingsPage(s);
    PageControl->setCurrentIndex(0);

    top->addLayout(BuildButtons(s));
    // The connections come after BuildButtons, which creates the three buttons; before it the
    // pointers are null.
    connect(btnResiduals, &QPushButton::clicked, this, [this] { btnResidualsClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(CloseBtn, &QPushButton::clicked, this, &QWidget::close);
    resize(620, 420);
}

// Lays out a heading, a row of increments, a row of sigmas and a last row with the length and sD.
// The titles and values stay empty until UpdateIncrement, because they depend on the system shown
// in the end frame.
QWidget* TQVX_SolutionPropsForm::BuildIncrementPanel() {
    auto* inc = new QWidget;
    inc->setObjectName("IncrementPanel");
    auto* il = new QGridLayout(inc);
    lbIncrement = new QLabel(" Increment, m ");
    lbIncrement->setObjectName("lbIncrement");
    il->addWidget(lbIncrement, 0, 0, 1, 4);
    for (int i = 0; i < 3; ++i) {
        for (int row = 0; row < 2; ++row) {
            auto* title = new QLabel;
            auto* value = new QLabel;
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            // Named by position and not by axis, since the same label holds dX or dN depending on
            // the system. These names are what ValueOf looks up, for example "Sigma3".
            value->setObjectName(QString(row ? "Sigma%1" : "Increment%1").arg(i + 1));
            // Component i takes columns 2i and 2i + 1: for i = 2 the title goes to column 4 and
            // the value to column 5. Row 0 of the loop is grid row 1, below the heading.
            il->addWidget(title, 1 + row, 2 * i);
            il->addWidget(value, 1 + row, 2 * i + 1);
            (row ? sigmaTitles_ : incrementTitles_)[static_cast<size_t>(i)] = title;
            (row ? sigmaValues_ : incrementValues_)[static_cast<size_t>(i)] = value;
        }
    }
    auto* lt = new QLabel("Length");
    lbIncrementLength = new QLabel;
    lbIncrementLength->setObjectName("IncrementLength");
    auto* st = new QLabel("sD");
    lbIncrementSD = new QLabel;
    lbIncrementSD->setObjectName("IncrementSD");
    il->addWidget(lt, 3, 0);
    il->addWidget(lbIncrementLength, 3, 1);
    il->addWidget(st, 3, 2);
    il->addWidget(lbIncrementSD, 3, 3);
    return inc;
}

void TQVX_SolutionPropsForm::LinkStartAndEndFrames() {
    // A tab chosen in the start frame shows in the end frame; a system
    // chosen in the end frame goes to the start frame; both recompute.
    StartFrame->OnRefresh = [this] {
        // syncing_ stops the echo: changing the other frame can fire that frame's own OnRefresh,
        // which would come straight back here.
        if (syncing_ || !EndFrame) return;
        syncing_ = true;
        EndFrame->ShowKindTab(StartFrame->ActiveKindTab());
        // The flag is lowered before the update, so the increment is computed once, when both
        // frames agree.
        syncing_ = false;
        UpdateIncrement();
    };
    EndFrame->OnRefresh = [this] {
        if (syncing_) return;
        syncing_ = true;
        // Without a current system the start frame is left as it is, but the increment is still
        // recomputed below.
        if (TQVX_YQVCoordSys* system = EndFrame->CurrentSystem()) {
            StartFrame->ShowKindTab(EndFrame->ActiveKindTab());
            StartFrame->Chooser()->SelectCoordSys(system);
            StartFrame->Refresh();
        }
        syncing_ = false;
        UpdateIncrement();
    };
}

void TQVX_SolutionPropsForm::BuildStatisticsPage(const TQVX_Solution& s) {
    const bool kinematic = s.VectorType != 0;
    const TQVX_ProjectProperties* props = manager_.Properties();
    // Statistics.
    auto* stats = new QWidget;
    auto* sl = new QFormLayout(stats);
    AddValue(sl, "NumMeas", kinematic ? Q(GetStr(221)) : QString("Num meas"), QString::number(s.NumMeas));
    AddValue(sl, "NumUsed", "Num used", QString::number(s.NumUsed));
    AddValue(sl, "NumAmbig", kinematic ? Q(GetStr(520)) : QString("Num ambig"), QString::number(s.NumAmbig));
    AddValue(sl, "NumFixed", "Num fixed", QString::number(s.NumFixed));
    AddValue(sl, "SatUsed", "Satellites", QString::number(s.SatUsed));
    AddValue(sl, "EpochCount", "Epochs", QString::number(s.EpochCount));
    // The row has two meanings. For a kinematic solution it is the percentage of fixed
    // measurements, so 45 fixed of 60 gives 75.0, and no measurements give 0.0 instead of a
    // division by zero. For a static one it is the stored contrast ratio.
    const double fix = kinematic ? (s.NumMeas != 0 ? s.NumFixed * 100.0 / s.NumMeas : 0.0) : s.ContrastRatio;
    AddValue(sl, "FixRatio", "Fix ratio", N(fix, 1));
    // These rows stay in X, Y, Z and are never converted to the display unit, unlike the increment
    // panel with a plane system.
    if (!kinematic) {
        AddValue(sl, "dX", "dX", N(s.dX, 4));
        AddValue(sl, "dY", "dY", N(s.dY, 4));
        AddValue(sl, "dZ", "dZ", N(s.dZ, 4));
        AddValue(sl, "Length", "Length", N(std::sqrt(s.dX * s.dX + s.dY * s.dY + s.dZ * s.dZ), 4));
        AddValue(sl, "sX", "sX", N(s.SX, 4));
        AddValue(sl, "sY", "sY", N(s.SY, 4));
        AddValue(sl, "sZ", "sZ", N(s.SZ, 4));
        // The root of the summed squares of the three sigmas, without covariances: 0.003, 0.004
        // and 0.012 give 0.0130. The casts make the squaring run in double.
        AddValue(sl, "sD", "sD", N(std::sqrt(double(s.SX) * s.SX + double(s.SY) * s.SY + double(s.SZ) * s.SZ), 4));
        AddValue(sl, "UWE", "UWE", N(s.RmsResID, 3));
    }
    const int mode = props ? props->TimeMode : 0;
    AddValue(sl, "Begin", "Begin time", Q(TQVX_Scenario::FormatTime(mode, "", true, s.GPSTimeBeg)));
    AddValue(sl, "End", "End time", Q(TQVX_Scenario::FormatTime(mode, "", true, s.GPSTimeEnd)));
    PageControl->addTab(stats, "Statistics");
}

// The tab is added only when both record sets are there and both have an antenna; with one missing
// there is no tab at all.
void TQVX_SolutionPropsForm::BuildAntennaPage(const TQVX_Solution& s) {
    TQVX_Vector* v = s.Vector;
    TQVX_ProcessManager& manager = manager_;
    // Antennas of both record sets, side by side and read-only.
    if (v && v->Rec1 && v->Rec2 && v->Rec1->Antenna && v->Rec2->Antenna) {
        auto* ant = new QWidget;
        auto* al = new QHBoxLayout(ant);
        for (TQVX_Recordset* r : {v->Rec1, v->Rec2}) {
            auto* f = new TQVX_AntennaForm(r->Antenna.get(), manager.ParamDatabase());
            f->setWindowFlags(Qt::Widget);
            f->setWindowTitle(Q(r->Name));
            // The form is given the record set's own antenna object, so disabling it keeps input
            // away from project data.
            f->setEnabled(false);
            al->addWidget(f);
        }
        PageControl->addTab(ant, "Antenna");
    }
}

void TQVX_SolutionPropsForm::BuildSatellitesPage(TQVX_Solution& s) {
    TQVX_Vector* v = s.Vector;
    const TQVX_ProjectProperties* props = manager_.Properties();
    const int mode = props ? props->TimeMode : 0;
    // Satellites with their time line (not for a vector of observation files).
    if (v && !v->OFile) {
        auto* sats = new QWidget;
        auto* vl = new QVBoxLayout(sats);
        auto* line = new TQVX_TimeLineForm;
        line->setMinimumHeight(158);
        line->setEnabled(false);
        RTimeLineInput in;
        // The data range is what the two record sets of the vector have in common, while the
        // window is the part this solution used.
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
}

void TQVX_SolutionPropsForm::BuildSettingsPage(TQVX_Solution& s) {
    const bool kinematic = s.VectorType != 0;
    TQVX_ProcessManager& manager = manager_;
    const TQVX_ProjectProperties* props = manager_.Properties();
    // Settings used, read-only.
    if (TQVX_ProcessSettings* ps = s.GetProcessSettings(); ps && ps->EngineSettings) {
        // The page works on a private copy, so the solution's own settings are not touched. The
        // copy is a member because the frame keeps using it after this method returns.
        settings_ = std::make_unique<TQVX_ProcessSettings>(manager.ProjectDatabase());
        settings_->Assign(*ps);
        auto* page = new QWidget;
        auto* pl = new QVBoxLayout(page);
        // The heading tests kinematic first and the engine second, whereas the frame below is
        // chosen by the engine alone.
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
}

QHBoxLayout* TQVX_SolutionPropsForm::BuildButtons(const TQVX_Solution& s) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnResiduals = new QPushButton("Residuals");
    btnResiduals->setObjectName("btnResiduals");
    // A solution without stored residuals leaves the button visible but disabled.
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
    return buttons;
}

TQVX_SolutionPropsForm::~TQVX_SolutionPropsForm() {
    // The frames hold the system: they go first, without telling each other.
    for (TQVX_YQVCoordinatesForm* f : {StartFrame, EndFrame})
        if (f) f->OnRefresh = nullptr;
    // Members are destroyed after this body but before the QWidget base deletes its children. Left
    // to the base, the frames would outlive coordSys_ and point to a freed system.
    delete StartFrame;
    StartFrame = nullptr;
    delete EndFrame;
    EndFrame = nullptr;
}

// One function shared by all these forms, returned by reference so that it can be assigned through
// the call. It is created on first use, so it does not depend on the order of static
// initialization.
std::function<const TQVX_YQVCoordSys*()>& TQVX_SolutionPropsForm::MapCoordSys() {
    static std::function<const TQVX_YQVCoordSys*()> hook;
    return hook;
}

void TQVX_SolutionPropsForm::UpdateIncrement() {
    // Kinematic solutions have no end frame and a deleted one has no data; in both cases the
    // labels are left alone.
    if (!solution_ || !StartFrame || !EndFrame || !lbIncrement) return;
    const TQVX_Solution& s = *solution_;
    const TQVX_ProjectProperties* props = manager_.Properties();
    auto len = [&](double m) { return props ? props->DisplayLength(m) : m; };
    const int tab = EndFrame->ActiveKindTab();
    double n1 = 0, e1 = 0, h1 = 0, n2 = 0, e2 = 0, h2 = 0;
    const double sd = std::sqrt(double(s.SX) * s.SX + double(s.SY) * s.SY + double(s.SZ) * s.SZ);
    // Taken from X, Y, Z whichever tab is shown, so with a plane system this remains the distance
    // in space and not the distance on the grid.
    const double length = std::sqrt(s.dX * s.dX + s.dY * s.dY + s.dZ * s.dZ);
    std::array<double, 3> d{s.dX, s.dY, s.dZ}, sig{s.SX, s.SY, s.SZ};
    std::array<const char*, 3> dn{"dX", "dY", "dZ"}, sn{"sX", "sY", "sZ"};
    bool local = false;
    // The order matters: each call fills its three values before the sum reads them. One NaN or
    // infinite value makes the whole sum non-finite, so a single test covers all six. If anything
    // fails, the panel falls back to dX, dY, dZ in metres.
    if ((tab == 2 || tab == 3) && StartFrame->GetSystemCoordinates(n1, e1, h1) && EndFrame->GetSystemCoordinates(n2, e2, h2) &&
        std::isfinite(n1 + e1 + h1 + n2 + e2 + h2)) {
        // A plane system: the differences of its north, east and height,
        // the sigmas turned to north, east and up at the start point.
        double lat = 0, lon = 0, h = 0;
        XYZToBLH(start_[0], start_[1], start_[2], nullptr, lat, lon, h);
        // Rotated as sigmas: those of a short vector are often below a millimetre, which the
        // covariance rotation's own threshold (variances summing below 1e-6 m²) would give as 0.
        const TLocPrecision ls = SigmasXYZToNEU({{s.SX, s.SY, s.SZ}, {s.CXY, s.CXZ, s.CYZ}}, lat, lon);
        d = {n2 - n1, e2 - e1, h2 - h1};
        // The turned sigmas come with east first and north second, so the first two change places
        // to match the order of d.
        sig = {ls.Sigma[1], ls.Sigma[0], ls.Sigma[2]};
        dn = {"dN", "dE", "dU"};
        sn = {"sN", "sE", "sU"};
        local = true;
    }
    std::string unit = "m";
    if (local) {
        const TQVX_Params* params = ProcessParams();
        UnitLongName(params ? params->UnitLength : 7, unit);
    }
    lbIncrement->setText(local ? Q(GetStr(285) + ", " + unit) : QString(" Increment, m "));
    for (size_t i = 0; i < 3; ++i) {
        incrementTitles_[i]->setText(dn[i]);
        sigmaTitles_[i]->setText(sn[i]);
        // Only plane differences go through len; the X, Y, Z values stay in metres whatever
        // display unit the project has.
        incrementValues_[i]->setText(N(local ? len(d[i]) : d[i], 4));
        sigmaValues_[i]->setText(N(local ? len(sig[i]) : sig[i], 4));
    }
    lbIncrementLength->setText(N(local ? len(length) : length, 4));
    lbIncrementSD->setText(N(local ? len(sd) : sd, 4));
}

std::string TQVX_SolutionPropsForm::IncrementTitle(int i) const {
    // lbIncrement stands for the whole panel, since BuildIncrementPanel creates all its labels
    // together. Without the panel, or with i outside 0 to 2, the result is empty.
    return lbIncrement && i >= 0 && i < 3 ? incrementTitles_[static_cast<size_t>(i)]->text().toStdString() : std::string();
}

// The object name is the key ValueOf searches by, so it has to be unique among the labels of the
// whole form.
void TQVX_SolutionPropsForm::AddValue(QFormLayout* layout, const char* name, const QString& label, const QString& value) {
    auto* l = new QLabel(value);
    l->setObjectName(name);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addRow(label, l);
}

// Searches the pages recursively and returns the text as shown, rounding included; an unknown name
// gives an empty string.
std::string TQVX_SolutionPropsForm::ValueOf(const char* name) const {
    const auto* l = findChild<QLabel*>(name);
    return l ? l->text().toStdString() : std::string();
}

bool TQVX_SolutionPropsForm::btnDeleteClick() {
    if (!solution_) return false;
    if (MessageBoxFmt("%s", {GetStr(128)}, MsgDlgType::Confirmation, {MsgDlgBtn::Yes, MsgDlgBtn::No}) != mrYes) return false;
    manager_.DeleteSolution(solution_);
    // The pointer is dead from here on, so it is cleared before the callback and close() can lead
    // back into this form.
    solution_ = nullptr;
    manager_.InvalidateLayers(1u << 5, true);
    // Called while the form is still open. close() only schedules the deletion, so returning a
    // value after it is valid.
    if (SolutionDeleted) SolutionDeleted();
    close();
    return true;
}

void TQVX_SolutionPropsForm::btnResidualsClick() {
    if (solution_) ShowSolutionResiduals(manager_, *solution_, this);
}

}  // namespace qvx
