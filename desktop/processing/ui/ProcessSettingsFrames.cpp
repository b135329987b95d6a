/*
 * Builds the two frames that edit the RTK and the static engine parameters and carries the values
 * between their controls and the settings object. ShowSettings fills the controls while showing_
 * keeps MarkChanged quiet, then clears changed_; a later edit raises it, and ApplyChanges writes
 * the controls back only if it is raised. DefaultClick shows default values and raises changed_
 * itself, so they reach the settings only through ApplyChanges. The static frame also edits the
 * project's line styles per engine mode, found through ProjectContext: StyleClick stores a style
 * at once, while DropStyle empties the project's slot and leaves the stored style to ApplyChanges.
 */
#include "ProcessSettingsFrames.h"

#include "CoordinatesForm.h"
#include "LayerStyleForms.h"
#include "maps/Styles.h"
#include "core/ExceptionHandler.h"
#include "project/Feature.h"
#include "project/MapServices.h"
#include "project/ObjectList.h"
#include "project/ProjectProperties.h"
#include "gnss/TropoCall.h"
#include "project/ProcessSettings.h"
#include "FormHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace qvx {

namespace {

using formhelpers::Named;

// The decimals are set before the range because the spin box rounds its bounds and values to them.
// A value shown here is therefore rounded when read back: 0.98765 in a box of 4 decimals returns
// 0.9877.
QDoubleSpinBox* NumberEdit(const char* name, int decimals, double lo, double hi) {
    auto* e = Named(new QDoubleSpinBox, name);
    e->setDecimals(decimals);
    e->setRange(lo, hi);
    e->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return e;
}

QSpinBox* WholeEdit(const char* name, int lo, int hi) {
    auto* e = Named(new QSpinBox, name);
    e->setRange(lo, hi);
    e->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return e;
}

// A slider holds whole steps only, so the caller chooses hi as the edit's upper limit times the
// scale that ConnectEdits uses for the pair.
QSlider* TrackBar(const char* name, int hi) {
    auto* t = Named(new QSlider(Qt::Horizontal), name);
    t->setRange(0, hi);
    return t;
}

// Whole degrees, whole minutes and seconds (6 decimals) of |value|; zero
// counts as positive.
void SplitDegrees(double value, double& deg, double& min, double& sec, std::string& dir, const char* pos, const char* neg) {
    // The sign goes into dir and the parts stay non-negative: -10.5 with "N" and "S" gives 10, 30,
    // 0 and "S".
    dir = value < 0 ? neg : pos;
    double a = std::fabs(value);
    deg = std::floor(a);
    a = (a - deg) * 60;
    min = std::floor(a);
    // Rounding to 6 decimals can lift the seconds to a full 60, which the next two lines carry
    // upwards. For 12.9999999999 the parts are 12, 59 and 59.99999964, which rounds to 60; the
    // carry then makes it 13, 0, 0.
    sec = std::round((a - min) * 60 * 1e6) / 1e6;
    if (sec >= 60) sec -= 60, min += 1;
    // Has to follow the carry of the seconds, since that is what can bring the minutes to 60.
    if (min >= 60) min -= 60, deg += 1;
}

// The inverse of SplitDegrees: 10, 30, 0 with "S" gives -10.5. Only an exact match with neg makes
// the value negative; an empty or other direction counts as positive.
double JoinDegrees(double deg, double min, double sec, const std::string& dir, const char* neg) {
    const double v = deg + min / 60 + sec / 3600;
    return dir == neg ? -v : v;
}

// The cast is unchecked: the caller must have tested s and EngineSettings for null, and the
// settings must be those of the RTK engine. The result is a reference, so writing to it changes
// the settings themselves.
RTKParams& Rtk(TQVX_ProcessSettings* s) { return static_cast<TQVX_RTKSettings&>(*s->EngineSettings).Params; }

}  // namespace

// --- base ----------------------------------------------------------------------------

TQVX_ProcessSettingsForm::TQVX_ProcessSettingsForm(TQVX_ProcessSettings* settings, QWidget* parent)
    : TQVX_MLang_Form(parent, false), settings_(settings) {
    // Turns the form into a plain child widget that a host window can embed, without a frame of
    // its own.
    setWindowFlags(Qt::Widget | Qt::FramelessWindowHint);
}

// Disables the frame as a whole. The static frame uses this as it is; the RTK frame overrides it
// to keep its tabs usable.
void TQVX_ProcessSettingsForm::SetEditable(bool enabled) { setEnabled(enabled); }

// Overrides call this last, because they still need changed_ to decide whether to write.
void TQVX_ProcessSettingsForm::ApplyChanges() { changed_ = false; }

// --- RTK frame -----------------------------------------------------------------------

TQVX_RTKSettingsForm::TQVX_RTKSettingsForm(TQVX_ProcessSettings* settings, TXNV_Database* projectDatabase,
                                           [[maybe_unused]] int32_t displayCoordSys, QWidget* parent)
    : TQVX_ProcessSettingsForm(settings, parent), project_(projectDatabase) {
    setObjectName("QVX_RTKSettingsForm");
    auto* outer = new QVBoxLayout(this);
    pcTabs = Named(new QTabWidget(this), "pcTabs");
    outer->addWidget(pcTabs);

    // The order of these calls sets the tab indexes, and BuildBasePage hides its tab by index.
    BuildProcessingPage();
    BuildAdvancedPage();
    BuildBasePage(projectDatabase);

    // Filled before ConnectEdits, since the first item added changes the current index and would
    // otherwise count as an edit.
    cbFixLevel->addItems({"Low", "Medium", "High"});

    // ConnectEdits finds many controls by searching the children, so every page has to be built by
    // now.
    ConnectEdits();
    FormCreated();
    // Comes after the connections because the track bars and the base boxes follow their partners
    // by signal. Without settings the controls keep the values they were built with, and
    // ApplyChanges writes nothing.
    if (settings_ && settings_->EngineSettings) ShowSettings(Rtk(settings_));
}

void TQVX_RTKSettingsForm::BuildProcessingPage() {
    auto* tsProcessing = Named(new QWidget, "tsProcessing");
    auto* pl = new QVBoxLayout(tsProcessing);
    auto* gbMode = Named(new QGroupBox("Processing mode "), "gbMode");
    auto* ml = new QVBoxLayout(gbMode);
    const char* modes[4] = {"Code Diff", "Code Diff Smoothed", "Carrier Floating", "Carrier Fixed"};
    const char* modeNames[4] = {"rbCodeDiff", "rbCodeDiffSmoothed", "rbCarrierFloating", "rbCarrierFixed"};
    // The position in the array is the value of bMode, so captions and names must keep this order:
    // "Carrier Fixed" is 3.
    for (int i = 0; i < 4; ++i) ml->addWidget(rbMode[i] = Named(new QRadioButton(modes[i]), modeNames[i]));
    pl->addWidget(gbMode);
    pnDynamics = Named(new QGroupBox("Dynamics "), "pnDynamics");
    auto* dl = new QVBoxLayout(pnDynamics);
    const char* dyn[4] = {"Stop and Go", "Static", "Kinematic", "Slow Kinematic"};
    // Here too the index is the stored value, Dynamics, as ShowSettings reads it.
    for (int i = 0; i < 4; ++i) dl->addWidget(rbDynamics[i] = new QRadioButton(dyn[i]));
    rbDynamics[3]->setEnabled(false);
    // The group stays hidden. ShowSettings still sets its buttons, but ApplyChanges does not write
    // Dynamics.
    pnDynamics->hide();
    pl->addWidget(pnDynamics);
    pl->addStretch();
    pcTabs->addTab(tsProcessing, "Processing");
}

void TQVX_RTKSettingsForm::BuildAdvancedPage() {
    auto* tsAdvanced = Named(new QWidget, "tsAdvanced");
    auto* al = new QGridLayout(tsAdvanced);
    // Counts the grid rows; the last widget placed in a row advances it with row++.
    int row = 0;
    cbGPS = Named(new QCheckBox("GPS"), "cbGPS");
    cbGLONASS = Named(new QCheckBox("GLONASS"), "cbGLONASS");
    al->addWidget(cbGPS, row, 0);
    al->addWidget(cbGLONASS, row++, 1);
    al->addWidget(new QLabel(" Elev mask "), row, 0);
    al->addWidget(edElevMask = NumberEdit("edElevMask", 1, 0, 90), row, 1);
    // The bar moves in whole degrees while the edit has one decimal, so the bar shows the nearest
    // step and the edit keeps the exact value.
    al->addWidget(tbElevMask = TrackBar("tbElevMask", 90), row++, 2);
    al->addWidget(new QLabel(" Memory factor "), row, 0);
    al->addWidget(edMemoryFactor = NumberEdit("edMemoryFactor", 4, 0, 1), row, 1);
    // 10000 steps over the range 0 to 1 match the edit's 4 decimals, one step being 0.0001.
    al->addWidget(tbMemoryFactor = TrackBar("tbMemoryFactor", 10000), row++, 2);
    auto* gbAzim = new QGroupBox(" Azimuth shading ");
    auto* azl = new QFormLayout(gbAzim);
    azl->addRow("Begin", edAzimBegin = NumberEdit("edAzimBegin", 1, -360, 360));
    azl->addRow("End", edAzimEnd = NumberEdit("edAzimEnd", 1, -360, 360));
    al->addWidget(gbAzim, row, 0);
    auto* gbIono = new QGroupBox;
    auto* il = new QFormLayout(gbIono);
    il->addRow(cbIono = Named(new QCheckBox("Iono"), "cbIono"));
    il->addRow("Iono factor", edIonoFactor = NumberEdit("edIonoFactor", 3, -1e6, 1e6));
    il->addRow("Iono corr.", edIonoCorr = NumberEdit("edIonoCorr", 1, -1e6, 1e6));
    al->addWidget(gbIono, row++, 1, 1, 2);
    auto* gbObs = new QGroupBox(" Observables ");
    auto* ol = new QHBoxLayout(gbObs);
    ol->addWidget(rbL1 = Named(new QRadioButton("L1"), "rbL1"));
    ol->addWidget(rbL1L2 = Named(new QRadioButton("L1/L2"), "rbL1L2"));
    al->addWidget(gbObs, row, 0);
    auto* gbFix = new QGroupBox(" Fix level ");
    auto* fl = new QHBoxLayout(gbFix);
    fl->addWidget(cbFixLevel = Named(new QComboBox, "cbFixLevel"));
    al->addWidget(gbFix, row++, 1, 1, 2);
    al->addWidget(new QLabel(" C/A SNR threshold "), row, 0);
    al->addWidget(edSNR = NumberEdit("edSNR", 1, 0, 100), row, 1);
    al->addWidget(tbSNR = TrackBar("tbSNR", 100), row++, 2);
    auto* gbRms = new QGroupBox(" RMS ");
    auto* rl = new QFormLayout(gbRms);
    rl->addRow("Code, m", edRmsCode = NumberEdit("edRmsCode", 3, 0, 1e6));
    rl->addRow("Carrier phase", edRmsPhase = NumberEdit("edRmsPhase", 4, 0, 1e6));
    al->addWidget(gbRms, row, 0);
    auto* checks = new QVBoxLayout;
    checks->addWidget(cbReCheck = Named(new QCheckBox("Re-Check"), "cbReCheck"));
    checks->addWidget(cbMismatched = Named(new QCheckBox("Mismatched time interpolation"), "cbMismatched"));
    checks->addWidget(cbCAOnly = Named(new QCheckBox("C/A only positioning"), "cbCAOnly"));
    edMaxLag = NumberEdit("edMaxLag", 1, 0, 1e6);
    // Hidden but still in use: it carries Lag from ShowSettings to ApplyChanges, rounded to its
    // one decimal.
    edMaxLag->hide();
    checks->addWidget(edMaxLag);
    al->addLayout(checks, row++, 1, 1, 2);
    btnDefault = Named(new QPushButton("Default"), "btnDefault");
    al->addWidget(btnDefault, row, 2);
    pcTabs->addTab(tsAdvanced, "Advanced");
}

void TQVX_RTKSettingsForm::BuildBasePage(TXNV_Database* projectDatabase) {
    // A hidden tab.
    auto* tsBase = Named(new QWidget, "tsBase");
    auto* bl = new QVBoxLayout(tsBase);
    // Created before ConnectEdits runs, which uses this frame to tell its inner controls from
    // those of the RTK frame.
    Coordinates = new TQVX_CoordinatesForm(projectDatabase, tsBase);
    Coordinates->SetTitle("Precise Base Position ");
    bl->addWidget(Coordinates);
    auto* bb = new QHBoxLayout;
    bb->addWidget(cbAverageBase = Named(new QCheckBox("Average Base"), "cbAverageBase"));
    bb->addWidget(cbPreciseBase = Named(new QCheckBox("Precise Base"), "cbPreciseBase"));
    bl->addLayout(bb);
    bl->addStretch();
    pcTabs->addTab(tsBase, "Base");
    // Index 2 holds only while this page is added third. The hidden controls still take part in
    // ShowSettings and ApplyChanges.
    pcTabs->setTabVisible(2, false);
}

void TQVX_RTKSettingsForm::ConnectEdits() {
    // Edits and their track bars follow each other without calling back.
    auto follow = [this](QDoubleSpinBox* e, QSlider* t, double scale) {
        // The scale is the number of bar steps per unit of the edit: at 10000, step 9850 sets
        // 0.985, and typing 0.985 moves the bar to 9850.
        connect(t, &QSlider::valueChanged, this, [e, scale](int v) {
            const QSignalBlocker b(e);
            e->setValue(v / scale);
        });
        connect(e, &QDoubleSpinBox::valueChanged, this, [t, scale](double v) {
            // Without the blocker the rounded bar position would come back into the edit: typing
            // 12.5 as elevation mask moves the bar to 13, which would then replace the 12.5.
            const QSignalBlocker b(t);
            t->setValue(static_cast<int>(std::lround(v * scale)));
        });
        // A bar movement sets the edit with its signals blocked, so the edit cannot report the
        // change and the bar has to.
        connect(t, &QSlider::valueChanged, this, [this] { MarkChanged(); });
    };
    follow(edElevMask, tbElevMask, 1);
    follow(edMemoryFactor, tbMemoryFactor, 10000);
    follow(edSNR, tbSNR, 1);
    connect(cbIono, &QCheckBox::toggled, this, [this] { IonoChanged(); });
    connect(cbAverageBase, &QCheckBox::toggled, this, [this] { BaseChanged(cbAverageBase); });
    connect(cbPreciseBase, &QCheckBox::toggled, this, [this] { BaseChanged(cbPreciseBase); });
    connect(btnDefault, &QPushButton::clicked, this, [this] { DefaultClick(); });
    // The base position frame reports its own edits; its controls also change from code.
    for (auto* c : findChildren<QAbstractButton*>())
        if (c != btnDefault && !Coordinates->isAncestorOf(c))
            connect(c, &QAbstractButton::toggled, this, [this] { MarkChanged(); });
    // Takes in the hidden edit too, and leaves out the spin boxes inside the base position frame,
    // which reports through Edited instead.
    for (auto* e : findChildren<QDoubleSpinBox*>())
        if (!Coordinates->isAncestorOf(e)) connect(e, &QDoubleSpinBox::valueChanged, this, [this] { MarkChanged(); });
    connect(Coordinates, &TQVX_CoordinatesForm::Edited, this, [this] { MarkChanged(); });
    connect(cbFixLevel, &QComboBox::currentIndexChanged, this, [this] { MarkChanged(); });
}

TQVX_RTKSettingsForm::~TQVX_RTKSettingsForm() = default;

void TQVX_RTKSettingsForm::ShowSettings(const RTKParams& p) {
    // Setting the controls fires the same signals as a user's edit; the flag makes MarkChanged
    // ignore them until the end of this method.
    showing_ = true;
    rbMode[0]->setAutoExclusive(false);
    for (auto* r : rbMode) r->setChecked(false);
    rbMode[0]->setAutoExclusive(true);
    // The test keeps a bMode above 3 from indexing past the four buttons; the same holds for
    // Dynamics below.
    if (p.bMode <= 3) rbMode[p.bMode]->setChecked(true);
    if (p.Dynamics <= 3) rbDynamics[p.Dynamics]->setChecked(true);
    cbGPS->setChecked(p.bGPS);
    cbGLONASS->setChecked(p.bGLN);
    edElevMask->setValue(p.Elev);
    edMemoryFactor->setValue(p.dMemoryFactor);
    edAzimBegin->setValue(p.AzimMin);
    edAzimEnd->setValue(p.AzimMax);
    cbIono->setChecked(p.Iono);
    edIonoFactor->setValue(p.scion);
    edIonoCorr->setValue(p.Tion);
    rbL1->setChecked(p.numChanW == 1);
    // Any numChanW other than 1 shows as L1/L2 and is written back as 2 once the user has changed
    // something.
    rbL1L2->setChecked(p.numChanW != 1);
    edSNR->setValue(p.MinPot);
    // 4 is Medium, 6 is High and any other value shows as Low. ApplyChanges stores Low as 2, so an
    // nft of 3 turns into 2 after an edit.
    cbFixLevel->setCurrentIndex(p.nft == 4 ? 1 : p.nft == 6 ? 2 : 0);
    edRmsCode->setValue(p.sigCode);
    edRmsPhase->setValue(p.sigPhi);
    cbReCheck->setChecked(p.bCheck);
    cbMismatched->setChecked(p.bMMTT);
    cbCAOnly->setChecked(p.bCAONLY);
    edMaxLag->setValue(p.Lag);
    // The stored position is in degrees, minutes, seconds and a direction letter, while the
    // coordinate frame takes signed degrees.
    Coordinates->SetBLH(JoinDegrees(p.dLatgr, p.dLatmin, p.dLatsec, p.cLatdir, "S"),
                        JoinDegrees(p.dLongr, p.dLonmin, p.dLonsec, p.cLondir, "W"), p.dEllht);
    // Both boxes are set from bAver, so they always start out opposite to each other. Their
    // toggled signals run BaseChanged, which sets the colour of the coordinates.
    cbAverageBase->setChecked(p.bAver);
    cbPreciseBase->setChecked(!p.bAver);
    // Called directly because a check box that already has the wanted state sends no toggled
    // signal, and the two edits would then keep their former look.
    IonoChanged();
    showing_ = false;
    changed_ = false;
}

// Only the access and the background of the edits change. Their numbers stay, and ApplyChanges
// stores them even with Iono off.
void TQVX_RTKSettingsForm::IonoChanged() {
    const bool on = cbIono->isChecked();
    for (auto* e : {edIonoFactor, edIonoCorr}) {
        e->setEnabled(on);
        QPalette pal = e->palette();
        // A disabled edit takes the button colour as its background, so that it looks inactive.
        pal.setColor(QPalette::Base, on ? palette().color(QPalette::Base) : palette().color(QPalette::Button));
        e->setPalette(pal);
    }
}

// Keeps the two base boxes from being ticked together: the box just ticked wins and the other is
// cleared.
void TQVX_RTKSettingsForm::BaseChanged(QCheckBox* source) {
    QCheckBox* other = source == cbAverageBase ? cbPreciseBase : cbAverageBase;
    if (source->isChecked() && other->isChecked()) {
        // Blocked so that clearing the other box does not call this method again with that box as
        // the source.
        const QSignalBlocker b(other);
        other->setChecked(false);
    }
    const bool precise = cbPreciseBase->isChecked();
    // While Average Base is ticked it is disabled, so the user leaves it by ticking Precise Base,
    // not by unticking it.
    cbAverageBase->setEnabled(precise);
    Coordinates->SetEditColor(precise ? palette().color(QPalette::Base) : palette().color(QPalette::Button));
}

void TQVX_RTKSettingsForm::SetEditable(bool enabled) {
    // Disables the pages and not the tab widget, so the user can still switch tabs and read the
    // values.
    for (int i = 0; i < pcTabs->count(); ++i) pcTabs->widget(i)->setEnabled(enabled);
    btnDefault->setVisible(enabled);
}

void TQVX_RTKSettingsForm::DefaultClick() {
    // The defaults are the initial values of RTKParams itself; nothing is written to the settings
    // here.
    ShowSettings(RTKParams{});
    // Must follow ShowSettings, which clears the flag; otherwise ApplyChanges would ignore the
    // defaults.
    changed_ = true;
}

void TQVX_RTKSettingsForm::ApplyChanges() {
    // Without an edit the settings stay untouched, so a stored value with more decimals than its
    // control shows is not rounded merely by opening the frame.
    if (changed_ && settings_ && settings_->EngineSettings) {
        RTKParams& p = Rtk(settings_);
        // With no button checked, bMode keeps its former value. The same goes for numChanW and its
        // two buttons below.
        for (int i = 0; i < 4; ++i)
            if (rbMode[i]->isChecked()) p.bMode = static_cast<uint8_t>(i);
        p.bGPS = cbGPS->isChecked();
        p.bGLN = cbGLONASS->isChecked();
        p.Elev = edElevMask->value();
        p.dMemoryFactor = edMemoryFactor->value();
        p.AzimMin = edAzimBegin->value();
        p.AzimMax = edAzimEnd->value();
        p.Iono = cbIono->isChecked();
        p.scion = edIonoFactor->value();
        p.Tion = edIonoCorr->value();
        if (rbL1->isChecked()) p.numChanW = 1;
        if (rbL1L2->isChecked()) p.numChanW = 2;
        // The edit allows one decimal but a whole number is stored: 35.5 becomes 36.
        p.MinPot = std::round(edSNR->value());
        const int fix = cbFixLevel->currentIndex();
        // The reverse of the choice in ShowSettings. Index 0, and -1 for no selection, both give
        // 2.
        p.nft = fix == 1 ? 4 : fix == 2 ? 6 : 2;
        p.sigCode = edRmsCode->value();
        p.sigPhi = edRmsPhase->value();
        p.bCheck = cbReCheck->isChecked();
        p.bMMTT = cbMismatched->isChecked();
        p.bCAONLY = cbCAOnly->isChecked();
        p.Lag = edMaxLag->value();
        p.bAver = cbAverageBase->isChecked();
        p.bPrecb = cbPreciseBase->isChecked();
        double lat = 0, lon = 0, h = 0;
        Coordinates->GetBLH(lat, lon, h);
        // Writes the magnitude and the letter separately, in the form ShowSettings joins again;
        // zero latitude is stored as "N".
        SplitDegrees(lat, p.dLatgr, p.dLatmin, p.dLatsec, p.cLatdir, "N", "S");
        SplitDegrees(lon, p.dLongr, p.dLonmin, p.dLonsec, p.cLondir, "E", "W");
        p.dEllht = h;
        // These four have no control in the frame and get the same values on each changed apply,
        // whatever they held before.
        p.bRescale = true;
        p.Catcher = false;
        p.environment = 1;
        p.nPoint = 2;
    }
    // Runs even when nothing was written, so changed_ is down after each apply.
    TQVX_ProcessSettingsForm::ApplyChanges();
}

// --- static frame --------------------------------------------------------------------

namespace {

// One row of the engine mode group; code is the value stored as EngineMode.
struct ModeButton {
    const char* caption;
    const char* name;
    int code;
};
// The codes have gaps, so a button's position is not its mode: "Code" is the sixth entry but has
// code 8.
constexpr ModeButton kModeButtons[] = {
    {"L1 && L2", "rbL1L2", 1},          {"L1 only", "rbL1", 2}, {"L2 only", "rbL2", 3}, {"Wide Lane", "rbWideLane", 4},
    {"Narrow lane", "rbNarrowLane", 6}, {"Code", "rbCode", 8},  {"Auto", "rbAuto", 9},  {"Float", "rbFloat", 10},
};

}  // namespace

TQVX_StaticSettingsForm::TQVX_StaticSettingsForm(TQVX_ProcessSettings* settings, QWidget* parent)
    : TQVX_ProcessSettingsForm(settings, parent) {
    setObjectName("QVX_StaticSettingsForm");
    auto* outer = new QGridLayout(this);
    int row = 0;
    outer->addWidget(new QLabel("Cut off angle"), row, 0);
    outer->addWidget(edCutOff = WholeEdit("edCutOff", 0, 90), row++, 1);
    auto* gbMode = Named(new QGroupBox, "gbEngineMode");
    auto* ml = new QGridLayout(gbMode);
    int r = 0;
    // Each pass adds one entry to rbEngineMode, StyleButtons and StyleSamples, so the same index
    // means the same mode in all three. RebuildSamples relies on this.
    for (const auto& m : kModeButtons) {
        auto* b = Named(new QRadioButton(m.caption), m.name);
        // The code travels with the button as a property, from which ShowSettings, ApplyChanges
        // and RebuildSamples read it.
        b->setProperty("tag", m.code);
        rbEngineMode.push_back(b);
        ml->addWidget(b, r, 0);
        auto* style = Named(new QPushButton("..."), (std::string("btnStyle") + m.name).c_str());
        style->setFlat(true);
        style->setFixedSize(30, 19);
        StyleButtons.push_back(style);
        ml->addWidget(style, r, 1);
        auto* sample = Named(new QLabel, (std::string("imgStyle") + m.name).c_str());
        sample->setFixedSize(38, 19);
        sample->setContextMenuPolicy(Qt::CustomContextMenu);
        StyleSamples.push_back(sample);
        ml->addWidget(sample, r++, 2);
        // The code is captured by value, so each button keeps its own mode after the loop has
        // moved on.
        connect(style, &QPushButton::clicked, this, [this, code = m.code] { StyleClick(code); });
        connect(sample, &QLabel::customContextMenuRequested, this, [this, sample, code = m.code](const QPoint& at) {
            QMenu menu(this);
            menu.addAction("Default", this, [this, code] { DropStyle(code); });
            // exec waits for the choice, so the menu can live on the stack for the length of this
            // call.
            menu.exec(sample->mapToGlobal(at));
        });
    }
    ml->setColumnStretch(3, 1);  // the buttons and samples stay beside their modes
    outer->addWidget(gbMode, row++, 0, 1, 2);
    outer->addWidget(new QLabel("Troposphere model"), row, 0);
    outer->addWidget(cbTropoModel = Named(new QComboBox, "cbTropoModel"), row++, 1);
    outer->addWidget(cbPreciseEphemeris = Named(new QCheckBox("Use precise ephemeris"), "cbPreciseEphemeris"), row++, 0, 1, 2);
    cbIonoCorrection = Named(new QCheckBox("Iono correction"), "cbIonoCorrection");
    // Out of sight, but it still holds IonoCorr between ShowSettings and ApplyChanges.
    cbIonoCorrection->hide();
    outer->addWidget(cbIonoCorrection, row++, 0);
    outer->addWidget(new QLabel("Max distance, km"), row, 0);
    outer->addWidget(edMaxDist = WholeEdit("edMaxDist", 0, 100000), row++, 1);
    auto* gbWeather = Named(new QGroupBox("Weather"), "gbWeather");
    auto* wl = new QFormLayout(gbWeather);
    wl->addRow("Pressure, hPa", edPressure = WholeEdit("edPressure", 0, 2000));
    wl->addRow(QString::fromUtf8("Temperature, \u00b0C"), edTemperature = WholeEdit("edTemperature", -100, 100));
    wl->addRow("Humidity, %", edHumidity = WholeEdit("edHumidity", 0, 100));
    outer->addWidget(gbWeather, row++, 0, 1, 2);
    outer->addWidget(btnDefault = Named(new QPushButton("Default"), "btnDefault"), row, 1);

    // NextTropoModelName is called until it returns false. The position in the list is what gets
    // stored as TropoModel, so the names must stay in the order delivered.
    int counter = 0;
    std::string name, code;
    while (gnss::models::NextTropoModelName(counter, name, code)) cbTropoModel->addItem(QString::fromStdString(name));

    // Connected after the model list is filled, so filling it does not count as an edit.
    connect(btnDefault, &QPushButton::clicked, this, [this] { DefaultClick(); });
    for (auto* b : rbEngineMode) connect(b, &QRadioButton::toggled, this, [this] { MarkChanged(); });
    for (auto* c : {cbPreciseEphemeris, cbIonoCorrection}) connect(c, &QCheckBox::toggled, this, [this] { MarkChanged(); });
    for (auto* e : {edCutOff, edMaxDist, edPressure, edTemperature, edHumidity})
        connect(e, &QSpinBox::valueChanged, this, [this] { MarkChanged(); });
    connect(cbTropoModel, &QComboBox::currentIndexChanged, this, [this] { MarkChanged(); });

    // A replaceable function, so a caller can answer for the dialog without opening it. StyleClick
    // keeps the edited style only if it returns true.
    EditStyle = [](TXNV_LayerProps& style, QWidget* parent) {
        auto dialog = TQVX_LayerStyleDlgForm::CreateForSolution(style, false, parent);
        // Here the sample's own "Default" drops a mode's style.
        dialog->btnDefault->setVisible(false);
        return dialog->exec() == QDialog::Accepted;
    };

    FormCreated();
    if (settings_ && settings_->EngineSettings) ShowSettings(static_cast<TQVX_StaticSettings&>(*settings_->EngineSettings));
    // Separate from ShowSettings because the samples come from the project's styles and not from
    // the settings; they are drawn even when the frame has no settings.
    RebuildSamples();
}

namespace {

// The project's styles of the static engine modes (none without a project).
std::unique_ptr<TXNV_LayerProps>* ModeStyle(int mode) {
    TQVX_ProjectProperties* p = ProjectContext().Properties;
    // Two kinds of "nothing" must be told apart: a null result means no project or a mode outside
    // 1 to 10, while a slot that holds null means the project has no style of its own for that
    // mode.
    if (!p || mode < 1 || mode > 10) return nullptr;
    // Indexed by the mode itself and not by mode - 1. Returning the slot's address lets StyleClick
    // and DropStyle replace or empty it.
    return &p->EngineStyles[static_cast<size_t>(mode)];
}

}  // namespace

// Redraws all samples from the project's slots, and is called again after a style is stored or
// dropped.
void TQVX_StaticSettingsForm::RebuildSamples() {
    for (size_t i = 0; i < rbEngineMode.size() && i < StyleSamples.size(); ++i) {
        QLabel* sample = StyleSamples[i];
        const auto* style = ModeStyle(rbEngineMode[i]->property("tag").toInt());
        // The button needs a slot, not a style: with a project and an empty slot it stays enabled
        // so that a first style can be made.
        StyleButtons[i]->setEnabled(style != nullptr);
        if (!style || !*style) {
            sample->clear();
            sample->setVisible(false);
            continue;
        }
        // White with a silver frame, the line across it.
        QPixmap picture(sample->size());
        picture.fill(Qt::white);
        {
            // The inner block ends the painter before the picture is handed to the label.
            QPainter painter(&picture);
            painter.setPen(QColor(192, 192, 192));
            // An outline drawn with this pen reaches one pixel beyond the rectangle's size, so a
            // 38 by 19 picture needs a 37 by 18 rectangle to keep the right and bottom edges
            // visible.
            painter.drawRect(picture.rect().adjusted(0, 0, -1, -1));
            DrawLineSample(painter, picture.rect().adjusted(1, 1, -1, -1), **style);
        }
        sample->setPixmap(picture);
        sample->setVisible(true);
    }
}

void TQVX_StaticSettingsForm::StyleClick(int mode) {
    std::unique_ptr<TXNV_LayerProps>* own = ModeStyle(mode);
    TQVX_ProjectProperties* p = ProjectContext().Properties;
    // p needs no test of its own: ModeStyle returns a slot only when the project's properties
    // exist, and own is tested first.
    if (!own || !p->Database) return;
    // Edited on a copy: Cancel leaves the project's style, or its absence, as it was.
    TXNV_LayerProps edited;
    if (*own) {
        // The starting point is the mode's own style, then the solution layer's, and a
        // default-built one if neither exists.
        edited = **own;
    } else if (const TQVX_ObjectList* solutions = ProjectContext().Layer(okSolution); solutions && solutions->Style) {
        edited = *solutions->Style;
        // The copy must not carry the ID of the layer's style it was taken from.
        edited.StyleID = 0;
    }
    // Set on all three paths, since a style copied from the layer does not come with this mode.
    edited.EngineMode = mode;
    if (!EditStyle || !EditStyle(edited, this)) return;
    // Stored here and not in ApplyChanges, so cancelling the settings window later does not take
    // the style back; changed_ stays as it was.
    edited.SaveByEngineMode(*p->Database);
    *own = std::make_unique<TXNV_LayerProps>(edited);
    RebuildSamples();
}

void TQVX_StaticSettingsForm::DropStyle(int mode) {
    std::unique_ptr<TXNV_LayerProps>* own = ModeStyle(mode);
    if (!own || !*own) return;
    // Empties the slot in memory only. The stored style is removed by ApplyChanges, and only for
    // the default settings.
    own->reset();
    RebuildSamples();
    // Raised directly, as no control sends a signal here; without it ApplyChanges would skip the
    // removal.
    changed_ = true;
}

void TQVX_StaticSettingsForm::ShowSettings(const TQVX_StaticSettings& s) {
    showing_ = true;
    edCutOff->setValue(s.MinElevation);
    // A mode without a button (5, 7) checks none.
    for (auto* b : rbEngineMode) b->setAutoExclusive(false);
    // Exclusive grouping is off at this point because Qt refuses to uncheck the checked button of
    // an exclusive group, and a mode without a button has to leave them all clear.
    for (auto* b : rbEngineMode) b->setChecked(b->property("tag").toInt() == s.EngineMode);
    for (auto* b : rbEngineMode) b->setAutoExclusive(true);
    // A model number beyond the list falls back to the first entry.
    cbTropoModel->setCurrentIndex(s.TropoModel < cbTropoModel->count() ? s.TropoModel : 0);
    cbPreciseEphemeris->setChecked(s.UsePreciseNav);
    cbIonoCorrection->setChecked(s.IonoCorr);
    edMaxDist->setValue(s.MaxDist);
    // The spin box takes whole numbers, so 1013.25 shows as 1013 and is stored as 1013 once any
    // control has changed.
    edPressure->setValue(static_cast<int>(std::lround(s.Pressure)));
    edTemperature->setValue(static_cast<int>(std::lround(s.Temperature)));
    edHumidity->setValue(static_cast<int>(std::lround(s.Humidity)));
    showing_ = false;
    changed_ = false;
}

void TQVX_StaticSettingsForm::DefaultClick() {
    // A temporary without a database, used only to pass the default values to ShowSettings.
    TQVX_StaticSettings d(nullptr);
    d.MinElevation = 12;
    // Code 9 is the "Auto" button in kModeButtons.
    d.EngineMode = 9;
    d.TropoModel = 0;
    d.UsePreciseNav = d.IonoCorr = false;
    d.MaxDist = 500;
    d.Pressure = 980;
    d.Temperature = 20;
    d.Humidity = 50;
    ShowSettings(d);
    // Set after ShowSettings has cleared it, so that the defaults count as an edit.
    changed_ = true;
}

void TQVX_StaticSettingsForm::ApplyChanges() {
    if (changed_ && settings_ && settings_->EngineSettings) {
        auto& s = static_cast<TQVX_StaticSettings&>(*settings_->EngineSettings);
        s.MinElevation = edCutOff->value();
        s.MaxDist = edMaxDist->value();
        // The fallback when no button is checked: a stored mode 5 or 7 becomes 9 as soon as
        // another control is changed and applied.
        s.EngineMode = 9;
        for (auto* b : rbEngineMode)
            if (b->isChecked()) s.EngineMode = static_cast<uint8_t>(b->property("tag").toInt());
        // An empty list has the current index -1, which would wrap to 255 in the cast; max makes
        // it 0.
        s.TropoModel = static_cast<uint8_t>(std::max(0, cbTropoModel->currentIndex()));
        s.UsePreciseNav = cbPreciseEphemeris->isChecked();
        s.IonoCorr = cbIonoCorrection->isChecked();
        s.Pressure = edPressure->value();
        s.Temperature = edTemperature->value();
        s.Humidity = edHumidity->value();
        // Saved only if the settings have a database and FindEqual finds no match. It has to come
        // after all the fields are written, as they are what is compared.
        if (s.Database && !s.FindEqual()) s.Save();
        // The default settings carry the project's mode styles: stored
        // where the project has one, removed where it has none.
        TQVX_ProjectProperties* p = ProjectContext().Properties;
        // For settings that are not the default ones, the mode styles in the database are left
        // alone.
        if (settings_->Default && p && p->Database)
            for (int mode = 1; mode <= 10; ++mode) {
                if (const auto& style = p->EngineStyles[static_cast<size_t>(mode)]) {
                    // The slot decides the mode: the style is stamped with it before being saved
                    // under it.
                    style->EngineMode = mode;
                    style->SaveByEngineMode(*p->Database);
                } else {
                    // Completes what DropStyle began; modes that never had a style pass through
                    // here as well.
                    p->DeleteEngineStyle(mode);
                }
            }
    }
    TQVX_ProcessSettingsForm::ApplyChanges();
}

}  // namespace qvx
