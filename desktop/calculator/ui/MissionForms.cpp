// Mission planning: for the planned points of a project (or the satellite tracks of one observed object) the
// window computes from almanacs, per epoch over a chosen interval, each satellite's azimuth and elevation and
// the DOP values, and shows them as a sky plot with playback, as graphs, as an obstruction editor per point
// and as the almanac of one satellite. Times are GPS time values in 0.1 ms units; angles in degrees.
#include "MissionForms.h"

#include "GPSTimeForm.h"
#include "MissionPointForm.h"
#include "MissionSkyPlot.h"
#include "SatsForm.h"
#include "calculator/LoadManager.h"
#include "calculator/DopReport.h"
#include "coordsys/legacy/LegacyTables.h"
#include "core/GeoRoutines.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "core/Units.h"
#include "gnss/SatelliteSlots.h"
#include "project/ProjectProperties.h"
#include "project/Scenario.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineSeries>
#include <QLinearGradient>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScatterSeries>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QValueAxis>
#include <QXYSeries>
#include <QVBoxLayout>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <numbers>

namespace qvx {

namespace {

std::string Ui(int id) { return TQVX_ResStrings::Instance().GetStr(id); }
QString QUi(int id) { return QString::fromStdString(Ui(id)); }

// Strips blanks only; tabs and line ends stay. The argument is taken by value, so the caller's
// string is unchanged.
std::string Trim(std::string s) {
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb would ignore.
QColor Argb(uint32_t c) { return QColor::fromRgba(c); }

// The azimuth and elevation texts of a sky-plot pixel.
// Polar sky plot of radius R px with a 10 px margin: the centre is the zenith (90°), the inner circle the horizon
// (0°), elevation falls linearly with the distance; azimuth is clockwise from north (up).
void SkyPositionTexts(int R, int x, int y, QLabel& az, QLabel& el) {
    // The horizon circle has the radius R - 10, so a smaller R would divide by zero or turn the
    // scale round; the labels then keep their old text.
    if (R <= 10) return;
    // Example with R = 110: the pixel (160, 110) lies 50 px right of the centre, so the elevation
    // is (1 - 50 / 100) * 90 = 45 and the azimuth is atan2(50, 0) = 90, shown as 090°. Pixels
    // outside the horizon circle give a negative elevation. The y difference is reversed because
    // pixel rows count downwards.
    const int e = static_cast<int>(std::lround((1 - std::hypot(x - R, y - R) / (R - 10)) * 90));
    int a = static_cast<int>(std::lround(std::atan2(x - R, R - y) * 180 / std::numbers::pi));
    // atan2 gives -180 to 180; the western half is moved up, so -90 becomes 270.
    if (a < 0) a += 360;
    QString et = QString::number(e);
    if (et.size() == 1) et = "0" + et;
    az.setText(QUi(433) + QString(": %1°").arg(a, 3, 10, QChar('0')));
    el.setText(QUi(268) + ": " + et + "°");
}

}  // namespace

// Maps an almanac's age to an opaque colour for the age boxes. A negative age stands for no
// almanac and gives the plain button colour, matching the dashes that ShowAge prints.
uint32_t AlmanacAgeColor(int days) {
    if (days < 0) return kButtonFaceArgb;
    // An almanac two months old or more is flagged red; younger ones take a rainbow colour that reddens with age.
    if (days >= 60) return 0xFFFF0000u;
    // The argument runs from 0.5 for a new almanac to just below 1: 20 days give (1 + 3) / 6 =
    // 0.667 and 59 days give 0.992. With the swap below, 0x000080FF becomes 0xFFFF8000.
    const uint32_t c = RainbowColor((days / 20.0 + 3) / 6);
    // The rainbow colour is 0x00BBGGRR: swapped into opaque 0xAARRGGBB for Qt.
    return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Takes a date-time value counted in days and returns the hour of the day. A fraction of 0.51 is
// 734.4 minutes, rounded to 734, which gives 12 + 14 / 60 = 12.23 hours. In the last half minute
// of a day the rounding reaches 1440, so the result can be 24 as well as 0.
double DayHourOf(double dateTime) {
    const double frac = dateTime - std::floor(dateTime);
    // The day fraction rounded to whole minutes (1440 a day), then as decimal hours.
    const int m = static_cast<int>(std::lround(frac * 1440));
    return m / 60 + (m % 60) / 60.0;
}

// From 22 to 4 the pieces are 22 to 24 and 0 to 4. Equal hours also take the second path, so a
// plan of exactly 24 hours fills the bar: 6 to 6 gives 6 to 24 and 0 to 6. One piece may be empty,
// as with 0 to 0, and PaintTimeBar skips such a piece.
std::vector<std::pair<double, double>> TimeBarPieces(double beginHour, double endHour) {
    // An interval over midnight is drawn as two pieces on the 24-hour bar.
    if (beginHour < endHour) return {{beginHour, endHour}};
    return {{beginHour, 24}, {0, endHour}};
}

// ---- main window

TMP_MainForm::TMP_MainForm(TXNV_Database& database, TQVX_ProjectProperties& properties, QWidget* owner, TQVX_Feature* source)
    : TQVX_MLang_Form(owner), Database(database), Properties(properties), SourceObject(source) {
    setObjectName("TMP_MainForm");
    setWindowTitle(QUi(TracksMode() ? 251 : 499));
    // A window of its own above the main window, not above every window:
    // kept on top it would hide its own questions and dialogs.
    setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
    setModal(false);
    resize(1000, 720);
    Plan = std::make_unique<TQVX_MissionPoints>(&Database, TracksMode());
    // Epoch spacing 60 s (600000 × 0.1 ms): 1441 epochs for a 24-hour plan.
    Plan->TimeStep = 600000;

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(2, 2, 2, 2);
    BuildToolBar(root);

    auto* body = new QHBoxLayout;
    root->addLayout(body, 1);
    auto* left = new QWidget(this);
    left->setFixedWidth(304);
    auto* ll = new QVBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->setSpacing(3);
    BuildPointPanel(left, ll);

    auto* right = new QWidget(this);
    right->setObjectName("RightPanel");
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    body->addWidget(left);
    body->addWidget(right, 1);

    Graphs = new TMP_GraphForm(*this, *Plan, right);
    AlmanacView = new TMP_AlmanacForm(Properties, right);
    ObstructionEditor = new TMP_ObstructionsForm(Database, *this, *Plan, right);
    SkyPlot = new TMP_SkyPlotForm(*Plan, *this, right);
    rl->addWidget(Graphs, 1);
    rl->addWidget(ObstructionEditor, 1);
    rl->addWidget(SkyPlot, 1);
    rl->addWidget(AlmanacView, 1, Qt::AlignCenter);
    // A single view is shown at a time and ShowView decides which; the window starts with none.
    for (QWidget* w : std::initializer_list<QWidget*>{Graphs, AlmanacView, ObstructionEditor, SkyPlot}) w->hide();
    Playback = new TMP_PlaybackForm(*SkyPlot, *this, *Plan, left);
    Playback->SetAllEnabled(false);
    ll->addWidget(Playback);
    Gg = new QProgressBar(left);
    Gg->setRange(0, 100);
    Gg->setTextVisible(false);
    Gg->setFixedHeight(10);
    ll->addWidget(Gg);
    ll->addStretch();

    ConnectCommands();

    LoadPlan();
    // Has to follow LoadPlan, because the satellites are chosen from the almanacs for the plan's
    // begin time. It also runs the first computation, through Recompute.
    LoadAlmanacs(afProjectDatabase, {});
    Plan->CurrentTime = Plan->GPSTimeBeg;
    if (SelectedPoint) SelectedPoint->UpdatePixelPolygons(SkyPlotRadius);
    SkyPlot->SetPoint(SelectedPoint);
    SkyPlot->RebuildBackground(nullptr, kButtonFaceArgb);
    // The tracks of an observed object are fixed by its data: almanac import, points, obstructions and times are read-only.
    if (TracksMode()) {
        for (QAction* a : {tbImport, tbPoints, tbShowAlm, tbObstr}) a->setEnabled(false);
        TimeFrame->SetControlsEnabled(false);
        // setChecked does not emit triggered, the signal the command is connected to, so the
        // handler is called by hand. The button is checked first because the handler reads its
        // state to decide between showing and hiding.
        tbAzEl->setChecked(true);
        tbAzElClick();
    }
}

void TMP_MainForm::BuildToolBar(QVBoxLayout* root) {
    ToolBar = new QToolBar(this);
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    root->addWidget(ToolBar);
    // Checkable actions are the four view buttons, which ShowView keeps mutually exclusive; the
    // others are plain commands. The object names let code find the actions by name.
    auto tool = [&](const char* name, const char* hint, const char* text, bool checkable) {
        QAction* a = ToolBar->addAction(text);
        a->setObjectName(name);
        a->setToolTip(hint);
        a->setCheckable(checkable);
        return a;
    };
    tbImport = tool("tbImport", "Import almanac", "Import", false);
    tbPoints = tool("tbPoints", "Input Point(s)", "Points", false);
    ToolBar->addSeparator();
    tbObstr = tool("tbObstr", "Obstructions", "Obstructions", true);
    tbAzEl = tool("tbAzEl", "Sky plot", "Sky plot", true);
    tbShowAlm = tool("tbShowAlm", "Show Almanacs", "Almanacs", true);
    tbGraph = tool("tbGraph", "View graphs", "Graphs", true);
    ToolBar->addSeparator();
    tbPrint = tool("tbPrint", "Print", "Print", false);
    tbSave = tool("tbSave", "Save graphs", "Save", false);
    tbReport = tool("tbReport", "DOP report", "Report", false);
    tbReport->setVisible(false);
    // Print and Save depend on the visible view, so they stay disabled until ShowView puts up a
    // view that supports them.
    tbPrint->setEnabled(false);
    tbSave->setEnabled(false);
}

// Fills the left column with the point list, the time interval, the time bar, the cut-off angle,
// the almanac ages and the satellite selection. Changed times and a changed cut-off angle have no
// effect on the plan until Refresh is pressed, when sbTimeClick copies them over.
void TMP_MainForm::BuildPointPanel(QWidget* left, QVBoxLayout* ll) {
    ll->addWidget(new QLabel("Point", left));
    cbPoint = new QComboBox(left);
    cbPoint->setObjectName("cbPoint");
    ll->addWidget(cbPoint);
    TimeFrame = new TQVX_GPSTimeForm(Properties.TimeMode, left);
    ll->addWidget(TimeFrame);
    pbTime = new QWidget(left);
    pbTime->setObjectName("pbTime");
    pbTime->setFixedSize(278, 29);
    // The bar is a plain QWidget without a paint handler of its own; the window's eventFilter
    // catches its paint events and calls PaintTimeBar.
    pbTime->installEventFilter(this);
    ll->addWidget(pbTime, 0, Qt::AlignHCenter);
    auto* cut = new QHBoxLayout;
    cut->addWidget(new QLabel("Cutoff Angle", left));
    edCutOff = new QSpinBox(left);
    edCutOff->setObjectName("edCutOff");
    // Elevation mask in whole degrees: satellites below it count as not visible.
    edCutOff->setRange(0, 89);
    cut->addWidget(edCutOff);
    sbTime = new QPushButton("Refresh", left);
    sbTime->setObjectName("sbTime");
    cut->addWidget(sbTime);
    ll->addLayout(cut);
    auto* ages = new QGroupBox(" Age (days)", left);
    auto* al = new QGridLayout(ages);
    al->addWidget(new QLabel("GPS", ages), 0, 0);
    al->addWidget(new QLabel("GLONASS", ages), 0, 1);
    stAgeGPS = new QLabel("---------------", ages);
    stAgeGLO = new QLabel("---------------", ages);
    for (QLabel* l : {stAgeGPS, stAgeGLO}) {
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setAlignment(Qt::AlignCenter);
        // A label fills its background from the palette only with this set; ShowAge relies on it
        // to show the age colour.
        l->setAutoFillBackground(true);
    }
    stAgeGPS->setObjectName("stAgeGPS");
    stAgeGLO->setObjectName("stAgeGLO");
    al->addWidget(stAgeGPS, 1, 0);
    al->addWidget(stAgeGLO, 1, 1);
    ll->addWidget(ages);
    SatsFrame = new TQVX_SatsForm(left);
    SatsFrame->setFixedSize(292, 160);
    ll->addWidget(SatsFrame);
}

// triggered and activated are emitted for user actions, not for setChecked or setCurrentIndex. The
// code can therefore set buttons and the point list without starting the commands again, and
// ShowView and FillPointList depend on this.
void TMP_MainForm::ConnectCommands() {
    SatsFrame->OnChange = [this](TQVX_SatsForm&, int number, uint8_t status) { SatellitesChanged(number, status); };
    connect(tbImport, &QAction::triggered, this, [this] { tbImportClick(); });
    connect(tbPoints, &QAction::triggered, this, [this] { tbPointsClick(); });
    connect(tbObstr, &QAction::triggered, this, [this] { tbObstrClick(); });
    connect(tbAzEl, &QAction::triggered, this, [this] { tbAzElClick(); });
    connect(tbShowAlm, &QAction::triggered, this, [this] { tbShowAlmClick(); });
    connect(tbGraph, &QAction::triggered, this, [this] { TBGraphClick(); });
    connect(tbPrint, &QAction::triggered, this, [this] { tbPrintClick(); });
    connect(tbSave, &QAction::triggered, this, [this] { tbSaveClick(); });
    connect(tbReport, &QAction::triggered, this, [this] { tbReportClick(); });
    connect(sbTime, &QPushButton::clicked, this, [this] { sbTimeClick(); });
    connect(cbPoint, &QComboBox::activated, this, [this] { cbPointChange(); });
}
// An exception must not leave a destructor, as that would end the program, so a failed save is
// swallowed here. Plans of an observed object are not written back.
TMP_MainForm::~TMP_MainForm() {
    // A window closed without closeEvent (program end) still keeps the user's plan.
    if (!saved_ && !TracksMode()) {
        saved_ = true;
        try {
            Plan->SaveToDatabase();
        } catch (...) {
        }
    }
}

// Ends the open work before the window goes: the obstruction editor asks about unsaved polygons
// first, so that accepted ones are part of the plan when it is saved, and the playback timer is
// stopped so that it no longer ticks for a closed window.
void TMP_MainForm::closeEvent(QCloseEvent* e) {
    if (ObstructionEditor->isVisible()) ObstructionEditor->tbExitClick();
    Playback->ATimer->stop();
    if (!saved_ && !TracksMode()) {
        // The interval last applied with Refresh, the cut-off, the points and
        // their obstructions.
        saved_ = true;
        try {
            Plan->SaveToDatabase();
        } catch (const std::exception& ex) {
            MessageBoxFmt("%s", {std::string(ex.what())}, MsgDlgType::Error, {MsgDlgBtn::OK});
        }
    }
    TQVX_MLang_Form::closeEvent(e);
}

// Escape is handled here and goes through close(), so closeEvent runs with its question and its
// save. QDialog's own handling would call reject(), which hides the dialog without a close event.
void TMP_MainForm::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        close();
        return;
    }
    TQVX_MLang_Form::keyPressEvent(e);
}

// Takes the plan from the observed object in tracks mode and from the database otherwise, then
// copies interval, points and cut-off into the controls. If the object cannot be used, the reason
// is shown and the window continues with whatever the plan then holds, which may be no point at
// all.
void TMP_MainForm::LoadPlan() {
    SkyPlot->hide();
    AlmanacView->hide();
    Graphs->hide();
    if (TracksMode()) {
        std::string reason;
        if (!Plan->SetFromObject(*SourceObject, Properties.CutOffAngle, &reason))
            MessageBoxFmt("%s", {reason}, MsgDlgType::Warning, {MsgDlgBtn::OK});
    } else {
        Plan->LoadFromDatabase(Properties.CutOffAngle);
    }
    Playback->SetTimeSpan(Plan->GPSTimeBeg, Plan->GPSTimeEnd);
    Playback->SetTrackTime(Plan->GPSTimeBeg);
    FillPointList(0);
    TimeFrame->SetBegin(Plan->GPSTimeBeg);
    TimeFrame->SetEnd(Plan->GPSTimeEnd);
    edCutOff->setValue(Plan->CutOffAngle);
    tbShowAlm->setEnabled(!TracksMode());
    UpdateViewButtons();
    // Obstructions are tested in sky-plot pixels, so the polygons have to be converted for the
    // current radius before they are used.
    if (SelectedPoint) SelectedPoint->UpdatePixelPolygons(SkyPlotRadius);
}

// Rebuilds the list so that row i is point i of the plan; Recompute and cbPointChange use the row
// directly as the point index. SelectedPoint is cleared first and stays null when index is out of
// range, for example with an empty plan.
void TMP_MainForm::FillPointList(int index) {
    cbPoint->clear();
    SelectedPoint = nullptr;
    for (int i = 0; i < Plan->Count(); ++i) cbPoint->addItem(QString::fromStdString(Plan->Items(i)->PointName));
    if (index >= 0 && index < Plan->Count()) {
        cbPoint->setCurrentIndex(index);
        SelectedPoint = Plan->Items(index);
    }
}

void TMP_MainForm::UpdateViewButtons() {
    const bool any = Plan->Count() > 0;
    for (QAction* a : {tbGraph, tbObstr, tbAzEl}) a->setEnabled(any);
}

// Loads almanacs of the given kind, then rebuilds the satellite list and recomputes. Returns 0 on
// success, 1 after an exception, which has been reported to the user, or the load manager's own
// code. Any result other than 0 returns before the satellite frame and the computed values are
// renewed. The graphs are not redrawn here; that is the task of RefreshViews.
int TMP_MainForm::LoadAlmanacs(int kind, const std::string& fileName) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int r = 0;
    try {
        r = TMP_LoadManager(kind, fileName, &Database, Properties.ParamDatabase).Load();
    } catch (const std::exception& e) {
        // Override cursors form a stack, so each set needs its restore on this path too, and it
        // comes before the message so the user does not answer it under a wait cursor.
        QApplication::restoreOverrideCursor();
        MessageBoxFmt("%s", {std::string(e.what())}, MsgDlgType::Error, {MsgDlgBtn::OK});
        return 1;
    }
    // The tracks of an object keep the object's satellites.
    if (!TracksMode()) Plan->Satellites.LoadFromAlmanacs(Database, Plan->GPSTimeBeg);
    QApplication::restoreOverrideCursor();
    update();
    if (r != 0) return r;
    SatsFrame->LoadSatellites(Plan->Satellites);
    tbShowAlm->setEnabled(!TracksMode());
    Recompute();
    return 0;
}

// The palette is copied, changed and set again because a widget's palette can be read but not
// altered in place.
void TMP_MainForm::ShowAge(QLabel& box, int days) {
    box.setText(days < 0 ? "---------------" : QString::number(days));
    QPalette pal = box.palette();
    pal.setColor(QPalette::Window, Argb(AlmanacAgeColor(days)));
    box.setPalette(pal);
}

// Runs the whole computation for the current controls: satellite positions, then azimuth and
// elevation, then DOP. Azimuth and elevation need the positions, so the order matters. The results
// stay in Plan and the views do not change until RefreshViews is called, which is why the two
// calls mostly come as a pair.
void TMP_MainForm::Recompute() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // An empty point list reports the index -1, which is raised to 0 here.
    Plan->SetCurrentPoint(std::max(cbPoint->currentIndex(), 0));
    // Group mode makes the plan cover all points instead of the current one; the graphs then walk
    // from FirstPoint to LastPoint.
    Plan->SetAllPoints(Graphs->cbDiffMode->isChecked());
    Gg->setValue(0);
    Plan->ComputeSatellitePositions();
    Gg->setValue(50);
    Plan->ComputeAzEl();
    Plan->ComputeDOP();
    Gg->setValue(0);
    QApplication::restoreOverrideCursor();
    ShowAge(*stAgeGPS, Plan->AlmanacAgeDays(1));
    ShowAge(*stAgeGLO, Plan->AlmanacAgeDays(2));
}

// Redraws the views from the values Recompute left in the plan. The sky plot and the obstruction
// editor need a point and are skipped without one; the graphs receive the pointer even when it is
// null and test it themselves before reading azimuths.
void TMP_MainForm::RefreshViews() {
    if (SelectedPoint) {
        SkyPlot->SetPoint(SelectedPoint);
        SkyPlot->RebuildBackground(nullptr, kButtonFaceArgb);
        if (SkyPlot->isVisible()) SkyPlot->UpdateVisibleSatellites();
        ObstructionEditor->WorkPoint.Assign(*SelectedPoint);
        if (ObstructionEditor->isVisible()) ObstructionEditor->Redraw();
    }
    Graphs->SetPoint(SelectedPoint);
    Graphs->ShowSelectedGraph();
}

// The controls are copied into the plan before the almanacs are loaded, since the loading picks
// satellites for GPSTimeBeg and then computes with the new interval and cut-off. The playback span
// and the time bar follow at the end, because both show the plan's interval.
void TMP_MainForm::sbTimeClick() {
    Plan->GPSTimeBeg = TimeFrame->GetBegin();
    Plan->GPSTimeEnd = TimeFrame->GetEnd();
    Plan->CutOffAngle = edCutOff->value();
    Plan->CurrentTime = Plan->GPSTimeBeg;
    LoadAlmanacs(afProjectDatabase, {});
    RefreshViews();
    Playback->SetTimeSpan(Plan->GPSTimeBeg, Plan->GPSTimeEnd);
    Playback->SetTrackTime(Plan->GPSTimeBeg);
    Playback->pbClock->update();
    pbTime->update();
}

// Also called when Group mode is switched, because Recompute reads that box and the whole plan has
// to be computed again for one point or for all.
void TMP_MainForm::cbPointChange() {
    SelectedPoint = Plan->Items(cbPoint->currentIndex());
    Recompute();
    RefreshViews();
}

// A file ending in .agl is read as a GLONASS almanac even if Yuma was chosen, that is format 1.
// With format 0, when no kind was chosen, only .agp and .agl files are loaded and any other file
// is ignored.
void TMP_MainForm::ImportFile(int format, const std::string& fileName) {
    // A bare filter pattern comes back from some file dialogs when nothing was picked.
    if (fileName.empty() || fileName == "*.qrl" || fileName == "*.tps" || fileName == "*.txt") return;
    const std::string ext = std::filesystem::path(fileName).extension().string();
    // The extension decides for the receiver's own almanac files; other files take the format chosen in the dialog
    // (1 Yuma, 2 SEM, 3 GLONASS text).
    if (ext == ".agp")
        LoadAlmanacs(afAgp, fileName);
    else if (ext == ".agl")
        LoadAlmanacs(afGlonassAgl, fileName);
    else if (format == 1)
        LoadAlmanacs(afYuma, fileName);
    else if (format == 2)
        LoadAlmanacs(afSem, fileName);
    else if (format == 3)
        LoadAlmanacs(afGlonassText, fileName);
}

void TMP_MainForm::tbImportClick() {
    TMP_AlmanacInputForm dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    const int format = dialog.Format();
    std::string file;
    // ChooseAlmanacFile, when set, takes the place of the file dialog and gets the chosen format.
    if (ChooseAlmanacFile) {
        file = ChooseAlmanacFile(format);
    } else {
        const char* filter = format == 1   ? "Yuma files (*.txt)"
                             : format == 2 ? "Sem files (*.txt)"
                             : format == 3 ? "GLONASS Almanac files (*.agl);;almanac.glo files (*.txt)"
                                           : "";
        file = QFileDialog::getOpenFileName(this, "Select file with almanacs", {}, filter).toStdString();
    }
    ImportFile(format, file);
}

void TMP_MainForm::tbPointsClick() {
    TMP_PointFreeForm dialog(*Plan, *this, SelectedPoint);
    if (dialog.exec() == QDialog::Accepted) {
        UpdateViewButtons();
        Recompute();
        RefreshViews();
    }
    // Runs after Cancel as well, so the list shows the point that SelectedPoint refers to
    // whichever way the dialog was left.
    cbPoint->setCurrentText(SelectedPoint ? QString::fromStdString(SelectedPoint->PointName) : QString());
}

// Shows the view of one button and hides the other three, or hides all four when down is false.
// Each view's visibility and its button's check mark come from the same expression, so they stay
// in step. Playback works on the sky plot and is enabled only with it.
void TMP_MainForm::ShowView(QAction* button, bool down) {
    // Leaving the obstruction editor asks to save its unsaved polygons first.
    if (ObstructionEditor->isVisible() && !(button == tbObstr && down)) ObstructionEditor->tbExitClick();
    ObstructionEditor->setVisible(button == tbObstr && down);
    tbObstr->setChecked(button == tbObstr && down);
    SkyPlot->setVisible(button == tbAzEl && down);
    tbAzEl->setChecked(button == tbAzEl && down);
    Graphs->setVisible(button == tbGraph && down);
    tbGraph->setChecked(button == tbGraph && down);
    AlmanacView->setVisible(button == tbShowAlm && down);
    tbShowAlm->setChecked(button == tbShowAlm && down);
    // Evaluated after the visibilities above have changed. Graphs can be printed and saved, the
    // sky plot only printed, the other two views neither.
    tbPrint->setEnabled(Graphs->isVisible() || SkyPlot->isVisible());
    tbSave->setEnabled(Graphs->isVisible());
    Playback->SetAllEnabled(tbAzEl->isChecked());
}

void TMP_MainForm::tbAzElClick() {
    // A checkable action has already changed its state when triggered arrives, so this is the
    // wanted state and not the previous one.
    const bool down = tbAzEl->isChecked();
    // Without points there is nothing to plot; the button, which the click has just checked, is
    // released again.
    if (Plan->Count() == 0) {
        tbAzEl->setChecked(false);
        return;
    }
    ShowView(tbAzEl, down);
    if (down) {
        Playback->SetTrackTime(Plan->GPSTimeBeg);
        SkyPlot->SetPoint(SelectedPoint);
        SkyPlot->show();
        SkyPlot->raise();
        // The sky plot's radius follows its laid-out size, known only after the pending layout events ran.
        QApplication::processEvents();
        // The radius has to be settled before the background is rebuilt, since grid and
        // obstructions are drawn for it; the redraw through playback comes last, on top of the
        // finished background.
        SkyPlot->CheckRadius();
        SkyPlot->RebuildBackground(nullptr, kButtonFaceArgb);
        Playback->sbRedrawClick();
    }
}

void TMP_MainForm::TBGraphClick() {
    const bool down = tbGraph->isChecked();
    if (Plan->Count() == 0) {
        tbGraph->setChecked(false);
        return;
    }
    ShowView(tbGraph, down);
    if (!down) return;
    Graphs->SetPoint(SelectedPoint);
    Graphs->show();
    // With several points the elevation graph (lowest elevation over the points) says more than one point's azimuths.
    QRadioButton* rb = Plan->Count() > 1 ? Graphs->rbElevation : Graphs->rbAzimuth;
    // Setting a radio button that is already checked emits no toggled signal, so the graph would
    // keep its old contents; in that case it is drawn directly.
    if (rb->isChecked())
        Graphs->ShowSelectedGraph();
    else
        rb->setChecked(true);  // its toggle redraws
}

void TMP_MainForm::tbObstrClick() {
    const bool down = tbObstr->isChecked();
    if (Plan->Count() == 0) {
        tbObstr->setChecked(false);
        return;
    }
    ShowView(tbObstr, down);
    if (!down || !SelectedPoint) return;
    // The editor works on a copy, so the selected point keeps its obstructions until
    // SaveObstructions copies the work back. Modified is cleared so that leaving without an edit
    // raises no question.
    ObstructionEditor->WorkPoint.Assign(*SelectedPoint);
    ObstructionEditor->WorkPoint.Modified = false;
    ObstructionEditor->Caption->setText(QString::fromStdString("Obstructions for point   " + SelectedPoint->PointName));
    const bool has = SelectedPoint->ObstructionCount() > 0;
    ObstructionEditor->btnDelLine->setEnabled(has);
    ObstructionEditor->btnDelPoly->setEnabled(has);
    ObstructionEditor->show();
    ObstructionEditor->Redraw();
}

// Starts with the first almanac; while the view is open, a click on a satellite in the selection
// frame switches to that satellite's almanac through SatellitesChanged.
void TMP_MainForm::tbShowAlmClick() {
    const bool down = tbShowAlm->isChecked();
    ShowView(tbShowAlm, down);
    if (down && Plan->Satellites.AlmanacCount() > 0) AlmanacView->ShowAlmanac(Plan->Satellites.Almanacs(0));
}

void TMP_MainForm::tbPrintClick() {
    QPrinter printer(QPrinter::HighResolution);
    bool chosen = false;
    // Asks for the printer at the first need and remembers an accepted answer, so a second print
    // in the same command would not ask again. The question about the diagrams is evaluated first;
    // after a No the printer dialog does not appear for the graphs.
    auto choose = [&] {
        if (chosen) return true;
        QPrintDialog dialog(&printer, this);
        chosen = dialog.exec() == QDialog::Accepted;
        return chosen;
    };
    if (Graphs->isVisible() &&
        MessageBoxFmt("Do you really want to print all diagrams?", {}, MsgDlgType::Confirmation,
                      {MsgDlgBtn::Yes, MsgDlgBtn::No}) == mrYes &&
        choose())
        Graphs->PrintGraphs(printer);
    if (SkyPlot->isVisible() && choose()) SkyPlot->PrintSkyPlot(printer);
}

void TMP_MainForm::tbSaveClick() { Graphs->SaveGraphs(); }

void TMP_MainForm::tbReportClick() {
    TMP_ReportManager report(*Plan, ReportProjectOf(Properties));
    report.Point = SelectedPoint;
    try {
        report.WriteReport();
    } catch (const std::exception& e) {
        MessageBoxFmt("%s", {std::string(e.what())}, MsgDlgType::Error, {MsgDlgBtn::OK});
    }
}

// Takes over changes of the satellite frame: a positive number means one satellite, otherwise the
// whole selection is copied. A satellite that is not in the plan is ignored.
void TMP_MainForm::SatellitesChanged(int number, uint8_t status) {
    if (number > 0) {
        const int i = Plan->Satellites.IndexOfSat(number);
        if (i < 0) return;
        TQVX_SatNew& sat = Plan->Satellites.Items(i);
        // Bit 0x10 of the satellite frame's status is the user's exclusion (sfExcluded).
        if (status & 0x10)
            sat.Flags |= 0x10;
        else
            sat.Flags &= static_cast<uint8_t>(~0x10);
        if (AlmanacView->isVisible()) {
            // Items and Almanacs are read with the same index; the test keeps i within the
            // almanacs, which are counted separately from the satellites.
            if (i < Plan->Satellites.AlmanacCount()) AlmanacView->ShowAlmanac(Plan->Satellites.Almanacs(i));
            AlmanacView->raise();
        } else if (sat.IsHealthy()) {
            Recompute();
            RefreshViews();
        }
        return;
    }
    // Number 0: the whole selection changed; one status byte per satellite number.
    std::array<uint8_t, 256> bytes{};
    const RSatSelection& rec = SatsFrame->Record();
    for (size_t n = 0; n < 256; ++n) bytes[n] = rec.Status[n];
    Plan->Satellites.ApplyStatusBits(bytes);
    Recompute();
    RefreshViews();
}

// Switches the controls off and on as a group. Switching on does not undo other restrictions: in
// tracks mode import, points, almanacs, obstructions and times stay disabled, and Save and Print
// still depend on the visible view.
void TMP_MainForm::SetControlsEnabled(bool enabled) {
    for (QAction* a : {tbImport, tbPoints, tbShowAlm, tbObstr}) a->setEnabled(enabled && !TracksMode());
    tbGraph->setEnabled(enabled);
    sbTime->setEnabled(enabled);
    cbPoint->setEnabled(enabled);
    tbSave->setEnabled(enabled && Graphs->isVisible());
    tbPrint->setEnabled(enabled && (Graphs->isVisible() || SkyPlot->isVisible()));
    TimeFrame->SetControlsEnabled(enabled && !TracksMode());
    edCutOff->setEnabled(enabled);
    SatsFrame->setEnabled(enabled);
}

// Draws the 24-hour scale with the planned interval in green. The ticks are drawn first, from y 3
// to 12, and the bar then covers y 5 to 10, so the tick ends remain visible above and below it.
void TMP_MainForm::PaintTimeBar(QWidget& box) {
    QPainter p(&box);
    const int W = box.width();
    p.setPen(QPen(Qt::black, 1));
    QFont f("DejaVu Sans");
    f.setPixelSize(9);
    p.setFont(f);
    // Hour ticks across the bar with a 4 px margin each side; labels every second hour.
    for (int h = 0; h <= 24; ++h) {
        const int x = static_cast<int>(std::lround(h * (W - 8) / 24.0)) + 4;
        p.drawLine(x, 3, x, 12);
        if (h % 2 == 0) p.drawText(QRect(x - 10, 15, 20, 12), Qt::AlignHCenter | Qt::AlignTop, QString::number(h));
    }
    QLinearGradient g(4, 0, W - 3, 0);
    g.setColorAt(0, QColor(192, 192, 192));
    g.setColorAt(1, QColor(242, 244, 245));
    p.fillRect(QRect(QPoint(4, 5), QPoint(W - 3, 10)), g);
    // The interval in the project's time mode (GPS, UTC or local), as the time frame shows it.
    const double hb = DayHourOf(TQVX_Scenario::ToDateTime(Properties.TimeMode, Plan->GPSTimeBeg));
    const double he = DayHourOf(TQVX_Scenario::ToDateTime(Properties.TimeMode, Plan->GPSTimeEnd));
    const double px = (W - 8) / 24.0;
    // With the bar's width of 278 px one hour is 270 / 24 = 11.25 px. An interval from 22 to 4
    // gives the pieces x 252 to 274 and x 4 to 49. Pieces without any width are skipped.
    for (const auto& [a, b] : TimeBarPieces(hb, he)) {
        const int x0 = static_cast<int>(std::lround(a * px)) + 4;
        const int x1 = b >= 24 ? W - 4 : static_cast<int>(std::lround(b * px)) + 4;
        if (x1 <= x0) continue;
        QLinearGradient lg(x0, 0, x1, 0);
        lg.setColorAt(0, QColor(0, 128, 0));
        lg.setColorAt(1, QColor(0, 255, 0));
        p.fillRect(QRect(QPoint(x0, 5), QPoint(x1, 10)), lg);
    }
}

bool TMP_MainForm::eventFilter(QObject* o, QEvent* e) {
    if (o == pbTime && e->type() == QEvent::Paint) {
        PaintTimeBar(*pbTime);
        // Returning true stops the event here, so the widget does not go on to handle a paint that
        // is already done.
        return true;
    }
    return TQVX_MLang_Form::eventFilter(o, e);
}

// Collects the text block that PrintGraphs puts above each diagram: project data and print time,
// then the coordinate system, then point, interval and coordinates. Empty strings make the blank
// rows between the groups. Without a selected point the name stays empty and the coordinate lines
// are left out.
std::vector<std::string> TMP_MainForm::PrintHeaderLines() const {
    const TMP_ReportProject project = ReportProjectOf(Properties);
    const std::string pad(15, ' ');
    char now[32];
    const time_t t = time(nullptr);
    tm local{};
    localtime_r(&t, &local);
    // The format yields 19 characters, which fits the buffer of 32.
    strftime(now, sizeof now, "%d.%m.%Y %H:%M:%S", &local);
    // Labels padded to 30 characters so the values line up in the monospaced header.
    auto line = [](const std::string& label, const std::string& value) { return WPadRight(label, 30) + value; };
    std::vector<std::string> out;
    out.push_back(line(pad + Ui(333) + ": ", Ui(209)));
    out.push_back(line(pad + Ui(224) + ": ", project.Creator));
    out.push_back(line(pad + Ui(223) + ": ", project.Agency));
    out.push_back(line(pad + Ui(296) + ": ", project.ProjectName));
    out.push_back(line(pad + Ui(167), now));
    out.emplace_back();
    // The project's display system from the coordinate-system tables.
    TQVX_CoordSys display(Properties.ParamDatabase);
    // Without a display system, 118 (longitude/latitude on WGS 84); unit 13, the degree, marks an angular system.
    if (Properties.ParamDatabase) display.Load(Properties.DisplayCoordSysID ? Properties.DisplayCoordSysID : 118);
    // An ID of 0 means that no display system was loaded; the coordinates then count as angular
    // and the unit below falls back to the degree.
    const bool angular = display.ID == 0 || display.IsGeographic() || display.UnitID == 13;
    std::string unit;
    UnitLongName(display.ID ? display.UnitID : 13, unit);
    out.push_back(line(Ui(329) + ": ", display.CatName));
    out.push_back(line(Ui(327) + ": ", display.ID ? display.DisplayName() : std::string()));
    out.push_back(line(Ui(332) + ": ", unit));
    out.emplace_back();
    out.push_back(line(Ui(585) + ": ", SelectedPoint ? SelectedPoint->PointName : std::string()));
    out.push_back(line(Ui(250) + ": ", TQVX_Scenario::FormatTime(Properties.TimeMode, nullptr, true, Plan->GPSTimeBeg)));
    out.push_back(line(Ui(249) + ": ", TQVX_Scenario::FormatTime(Properties.TimeMode, nullptr, true, Plan->GPSTimeEnd)));
    if (SelectedPoint) {
        // The point in the display system, as the project shows coordinates.
        double x, y, z;
        // The point is stored as latitude, longitude and height, while the formatting takes
        // geocentric coordinates, so it passes through XYZ on the WGS 84 ellipsoid first.
        BLHToXYZ(SelectedPoint->Lat, SelectedPoint->Lon, SelectedPoint->Alt, &kWGS84, x, y, z);
        std::string first, second, height;
        Properties.FormatDisplayCoordinates(first, second, " ", false, height, x, y, z);
        out.push_back(line((angular ? Trim(Ui(110)) : Trim(Ui(265))) + ": ", first));
        out.push_back(line((angular ? Trim(Ui(109)) : Trim(Ui(267))) + ": ", second));
        out.push_back(line(Trim(Ui(108)) + ": ", height));
    }
    return out;
}

// Turns the header lines into an image, so that it can be scaled to the printer's resolution like
// a picture. The width is measured from the longest line before the bitmap is made. With 18 lines
// the height is 18 * 24 = 432 px; up to 5 lines it stays at the minimum of 128.
Bitmap32 TMP_MainForm::DrawPrintHeader() const {
    const std::vector<std::string> lines = PrintHeaderLines();
    QFont f("Liberation Mono");
    // 22 px monospaced text on 24 px rows, at least 128 px square.
    f.setPixelSize(22);
    const QFontMetrics fm(f);
    int width = 128;
    for (const std::string& l : lines) width = std::max(width, fm.horizontalAdvance(QString::fromStdString(l)));
    Bitmap32 bmp = MakeBitmap32(width, std::max(128, 24 * static_cast<int>(lines.size())), 0xFFFFFFFFu);
    QPainter p(&bmp);
    p.setFont(f);
    p.setPen(Qt::black);
    for (size_t i = 0; i < lines.size(); ++i)
        p.drawText(QRect(0, static_cast<int>(24 * i), width, 24), Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(lines[i]));
    return bmp;
}

// ---- graphs

TMP_GraphForm::TMP_GraphForm(TMP_MainForm& main, TQVX_MissionPoints& plan, QWidget* parent)
    : QWidget(parent), main_(main), plan_(plan) {
    setObjectName("TMP_GraphForm");
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto makeChart = [&](QChart*& chart, QChartView*& view) {
        chart = new QChart;
        chart->setBackgroundBrush(Qt::white);
        chart->legend()->setAlignment(Qt::AlignRight);
        chart->setMargins(QMargins(10, 10, 10, 10));
        view = new QChartView(chart, this);
        view->setRenderHint(QPainter::Antialiasing);
    };
    auto caption = [&](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        l->setAlignment(Qt::AlignCenter);
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setStyleSheet("background: navy; color: white");
        return l;
    };
    auto* split = new QSplitter(Qt::Vertical, this);
    auto* top = new QWidget(split);
    auto* tl = new QVBoxLayout(top);
    tl->setContentsMargins(0, 0, 0, 0);
    stNumSatCap = caption("stNumSatCap");
    tl->addWidget(stNumSatCap);
    makeChart(NSatsChart, NSatsView);
    tl->addWidget(NSatsView);
    AllSeries = new QLineSeries;
    AllSeries->setName("All");
    AllSeries->setColor(Qt::blue);
    AllSeries->setPointsVisible(true);
    // The chart takes ownership of a series added to it, so AllSeries and DopSeries are not
    // deleted separately.
    NSatsChart->addSeries(AllSeries);
    NSatsChart->legend()->hide();
    auto* bottom = new QWidget(split);
    auto* bl = new QVBoxLayout(bottom);
    bl->setContentsMargins(0, 0, 0, 0);
    stPlotName = caption("stPlotName");
    bl->addWidget(stPlotName);
    makeChart(AzimuthChart, AzimuthView);
    makeChart(ElevationChart, ElevationView);
    makeChart(DOPChart, DOPView);
    for (QChartView* v : {AzimuthView, ElevationView, DOPView}) bl->addWidget(v);
    static const char* kDopNames[5] = {"PDOP", "HDOP", "VDOP", "GDOP", "TDOP"};
    static const QColor kDopColors[5] = {Qt::blue, QColor(0, 128, 64), QColor(128, 0, 64), QColor(255, 128, 0),
                                         QColor(128, 0, 255)};
    for (int i = 0; i < 5; ++i) {
        DopSeries[i] = new QLineSeries;
        DopSeries[i]->setName(kDopNames[i]);
        DopSeries[i]->setColor(kDopColors[i]);
        DOPChart->addSeries(DopSeries[i]);
    }
    split->addWidget(top);
    split->addWidget(bottom);
    split->setSizes({232, 400});
    root->addWidget(split, 1);
    auto* buttons = new QHBoxLayout;
    rbAzimuth = new QRadioButton("Azimuth", this);
    rbElevation = new QRadioButton("Elevation", this);
    rbDOP = new QRadioButton("DOP", this);
    cbDiffMode = new QCheckBox("Group mode", this);
    for (QWidget* w : std::initializer_list<QWidget*>{rbAzimuth, rbElevation, rbDOP, cbDiffMode}) buttons->addWidget(w);
    PDOPs = new QWidget(this);
    auto* pl = new QHBoxLayout(PDOPs);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->addWidget(new QLabel("DOP", PDOPs));
    static const char* kBoxes[5] = {"P", "H", "V", "G", "T"};
    for (int i = 0; i < 5; ++i) {
        cbDop[i] = new QCheckBox(kBoxes[i], PDOPs);
        // The box is set before its signal is connected; otherwise checking the first one would
        // draw the DOP graph while the form is still being built.
        cbDop[i]->setChecked(i == 0);
        pl->addWidget(cbDop[i]);
        connect(cbDop[i], &QCheckBox::toggled, this, [this] { ShowDopGraph(); });
    }
    PDOPs->hide();
    buttons->addWidget(PDOPs);
    buttons->addStretch();
    root->addLayout(buttons);
    for (QRadioButton* rb : {rbAzimuth, rbElevation, rbDOP})
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            // Changing the choice emits toggled twice, once for the button going off and once for
            // the one going on; drawing on the second alone avoids double work.
            if (!on) return;
            main_.SkyPlot->hide();
            ShowSelectedGraph();
        });
    connect(cbDiffMode, &QCheckBox::toggled, this, [this] { main_.cbPointChange(); });
    AzimuthView->hide();
    ElevationView->hide();
    DOPView->hide();
}

// Converts a GPS time in 0.1 ms ticks to the x value for the current time mode; the curves and the
// axis range both use it, so they match. In mode 0 the tick count 12345 gives 1.2345 s.
double TMP_GraphForm::XValue(gnss::models::GpsTime t) const {
    const int mode = main_.Properties.TimeMode;
    if (mode == 0) return t / 10000.0;
    // Mode 0: seconds since the GPS epoch; mode 1: seconds of the GPS week; modes 2 to 4: clock time (ms since 1970).
    if (mode == 1) return static_cast<double>(gnss::models::GpsSecondOfWeek(t)) + (t % gnss::models::kTicksPerSecond) / 10000.0;
    // Date-time values as the axis shows them: the clock time of the scale.
    const double dt = TQVX_Scenario::ToDateTime(mode, t);
    const double days = std::floor(dt);
    // Date-time values count days from 1899-12-30, as the program's other date fields do.
    const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(days));
    const QTime time = QTime(0, 0).addMSecs(static_cast<int>(std::lround((dt - days) * 86400000.0)) % 86400000);
    // The value is built as local time because QDateTimeAxis labels its values in local time; the
    // two conversions cancel out and the axis shows the clock time of dt. A dt of 45000.25 is day
    // 45000 at 0.25 * 86400000 ms, that is 06:00.
    return static_cast<double>(QDateTime(date, time).toMSecsSinceEpoch());
}

// Replaces both axes of a chart. Passing yMax not above yMin, as with 0 and 0, asks for a range
// taken from the data; other values are used as they are. It has to be called after the series are
// in the chart, since it reads their points and attaches them.
void TMP_GraphForm::SetAxes(QChart& chart, double yMin, double yMax, const QString& yTitle) {
    for (QAbstractAxis* a : chart.axes()) {
        // removeAxis gives ownership back to the caller, so the old axis is deleted here.
        chart.removeAxis(a);
        delete a;
    }
    QAbstractAxis* x;
    if (main_.Properties.TimeMode >= 2) {
        auto* d = new QDateTimeAxis;
        d->setFormat("hh:mm");
        if (!plan_.Epochs.empty()) {
            d->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(XValue(plan_.Epochs.front().Time))),
                        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(XValue(plan_.Epochs.back().Time))));
        }
        x = d;
    } else {
        auto* v = new QValueAxis;
        if (!plan_.Epochs.empty()) v->setRange(XValue(plan_.Epochs.front().Time), XValue(plan_.Epochs.back().Time));
        x = v;
    }
    std::string modeName;
    TimeModeName(main_.Properties.TimeMode, modeName);
    x->setTitleText(QString::fromStdString(modeName));
    auto* y = new QValueAxis;
    if (yMax <= yMin) {
        // From the values: counts and DOP from 0 to a little above the largest.
        yMin = 0;
        yMax = 1;
        for (QAbstractSeries* s : chart.series())
            if (auto* xy = qobject_cast<QXYSeries*>(s))
                for (const QPointF& p : xy->points()) yMax = std::max(yMax, p.y());
        // Ten per cent headroom above the largest value.
        yMax = std::ceil(yMax * 1.1);
        y->setRange(yMin, yMax);
        y->applyNiceNumbers();
    } else {
        y->setRange(yMin, yMax);
    }
    y->setTitleText(yTitle);
    // An axis must belong to the chart before a series can be attached to it, so both are added
    // ahead of the loop.
    chart.addAxis(x, Qt::AlignBottom);
    chart.addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries* s : chart.series()) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
}

// Tells whether satellite s counts at epoch e. It reads the azimuths and elevations that Recompute
// left in the points and tests obstructions at the default radius, so UpdatePixelPolygons must
// have run for that radius, as ShowSatelliteGraph makes sure before its loop.
bool TMP_GraphForm::Passes(int s, size_t e) const {
    const TQVX_SatNew& sat = plan_.Satellites.Items(s);
    if (!sat.IsHealthy() || sat.IsExcluded()) return false;
    // A satellite counts at an epoch when it is above the obstructions at every point of the group and its lowest
    // elevation over those points reaches the cut-off.
    double minEl = 90;
    for (int j = plan_.FirstPoint; j <= plan_.LastPoint; ++j) {
        // The cast is needed because this method is const and the pointer to the point comes from
        // a call on the non-const plan; the point is only read here.
        auto* p = const_cast<TQVX_MissionPoints&>(plan_).Items(j);
        // Satellites or epochs that have not been computed for a point count as not visible, which
        // also keeps the two index accesses below within their ranges.
        if (!p || static_cast<int>(p->AzEl.size()) <= s || p->AzEl[static_cast<size_t>(s)].size() <= e) return false;
        const TAzEl& ae = p->AzEl[static_cast<size_t>(s)][e];
        // A NaN elevation (no almanac for that epoch) fails this test too.
        if (!(ae.El >= -90) || !p->IsVisible(kDefaultSkyPlotRadius, ae.El, ae.Az)) return false;
        minEl = std::min(minEl, ae.El);
    }
    // With 12°, 9° and 15° at three points and a cut-off of 10°, the lowest is 9° and the
    // satellite fails for the whole group. An elevation equal to the cut-off passes.
    return minEl >= plan_.CutOffAngle;
}

void TMP_GraphForm::ShowSelectedGraph() {
    const QString cap = QUi(583) + " (" + QUi(581) + " = " + QString::number(plan_.CutOffAngle) + ")";
    ElevationChart->setTitle(QUi(268));
    AzimuthChart->setTitle(QUi(433));
    DOPChart->setTitle("DOP");
    NSatsChart->setTitle(cap);
    stNumSatCap->setText(cap);
    // The captions stand above the charts; the chart titles are set only while saving or printing.
    for (QChart* c : {ElevationChart, AzimuthChart, DOPChart, NSatsChart}) c->setTitle({});
    // Each branch sets the caption that SaveGraphs and PrintGraphs later reuse as the chart title,
    // so it has to name the graph that is shown.
    if (rbElevation->isChecked()) {
        stPlotName->setText(QUi(268));
        PDOPs->hide();
        ShowElevationGraph();
    } else if (rbAzimuth->isChecked()) {
        stPlotName->setText(QUi(433));
        PDOPs->hide();
        ShowAzimuthGraph();
    } else if (rbDOP->isChecked()) {
        stPlotName->setText("DOP");
        PDOPs->show();
        ShowDopGraph();
    }
}

void TMP_GraphForm::ShowAzimuthGraph() { ShowSatelliteGraph(false); }
void TMP_GraphForm::ShowElevationGraph() { ShowSatelliteGraph(true); }

// Draws one scatter series per usable satellite, either its elevation or its azimuth over time,
// and counts the satellites per epoch for the upper chart along the way. Both pictures use the
// same test in Passes, so the count fits the points plotted below it.
void TMP_GraphForm::ShowSatelliteGraph(bool elevation) {
    QChart* chart = elevation ? ElevationChart : AzimuthChart;
    (elevation ? ElevationView : AzimuthView)->show();
    (elevation ? AzimuthView : ElevationView)->hide();
    DOPView->hide();
    for (QAbstractSeries* s : chart->series()) {
        // The chart gives up ownership with removeSeries, hence the delete; without the removal
        // each drawing would add another set of curves.
        chart->removeSeries(s);
        delete s;
    }
    // Obstructions are tested on the sky plot of fixed radius.
    for (int j = plan_.FirstPoint; j <= plan_.LastPoint; ++j)
        // Obstructions are kept as sky-plot pixels: they are tested on the plot of fixed radius, whatever the window's size.
        if (auto* p = plan_.Items(j)) p->UpdatePixelPolygons(kDefaultSkyPlotRadius);
    // Indexed by satellite and filled on first use. Unhealthy and excluded satellites keep a null
    // pointer and get no legend entry, while a usable satellite that is not visible at any epoch
    // still gets a series and so its name in the legend.
    std::vector<QScatterSeries*> bySat(static_cast<size_t>(plan_.Satellites.Count()), nullptr);
    QList<QPointF> all;
    for (size_t e = 0; e < plan_.Epochs.size(); ++e) {
        const double x = XValue(plan_.Epochs[e].Time);
        int count = 0;
        for (int s = 0; s < plan_.Satellites.Count(); ++s) {
            const TQVX_SatNew& sat = plan_.Satellites.Items(s);
            if (!sat.IsHealthy() || sat.IsExcluded()) continue;
            QScatterSeries*& series = bySat[static_cast<size_t>(s)];
            if (!series) {
                series = new QScatterSeries;
                series->setMarkerShape(QScatterSeries::MarkerShapeRotatedRectangle);
                series->setMarkerSize(5);
                series->setPen(Qt::NoPen);
                int system = 0, prn = 0;
                gnss::models::SplitSatNumber(sat.Number, system, prn);
                // UI texts of the system names by system index (1 GPS, 2 GLONASS, ...); 0 has no name.
                static const int kNames[9] = {0, 226, 248, 678, 684, 913, 0, 700, 703};
                const std::string name = system >= 1 && system <= 8 && kNames[system] ? Trim(Ui(kNames[system])) : std::string();
                series->setName(QString::fromStdString(name) + " " + QString::number(prn));
                const uint32_t c = GetDistinctColor(sat.Number);
                // Distinct colours come as 0x00BBGGRR.
                series->setColor(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
            }
            if (!Passes(s, e)) continue;
            double v = 0;
            if (elevation) {
                // Group mode: the lowest elevation over the points, the one that decides visibility.
                v = 90;
                for (int j = plan_.FirstPoint; j <= plan_.LastPoint; ++j)
                    v = std::min(v, plan_.Items(j)->AzEl[static_cast<size_t>(s)][e].El);
            } else {
                // Azimuths cannot be combined over several points, so even in group mode those of
                // the selected point are drawn, while Passes still judges the whole group. A
                // satellite skipped here is not counted either.
                if (!point_ || point_->AzEl.size() <= static_cast<size_t>(s)) continue;
                v = point_->AzEl[static_cast<size_t>(s)][e].Az;
            }
            series->append(x, v);
            ++count;
        }
        // Appended for each epoch, also with a count of 0, so gaps in the visibility show as a
        // drop to zero and not as a straight line across.
        all.append(QPointF(x, count));
    }
    for (QScatterSeries* s : bySat)
        if (s) chart->addSeries(s);
    // Fixed ranges keep the pictures comparable; the elevation axis starts at -1 so that markers
    // at 0° are not cut in half by the frame.
    SetAxes(*chart, elevation ? -1 : 0, elevation ? 90 : 360, elevation ? QUi(268) : QUi(433));
    AllSeries->replace(all);
    SetAxes(*NSatsChart, 0, 0, {});
}

// Draws the checked DOP kinds from the epochs' stored values. Here the upper chart takes the
// number of satellites stored with the epoch instead of counting them through Passes.
void TMP_GraphForm::ShowDopGraph() {
    AzimuthView->hide();
    ElevationView->hide();
    DOPView->show();
    QList<QPointF> pts[5], all;
    // PDOP, HDOP, VDOP, GDOP, TDOP from the stored PDOP, VDOP, HDOP, TDOP, GDOP.
    static const int kIndex[5] = {0, 2, 1, 4, 3};
    for (const TMP_Epoch& ep : plan_.Epochs) {
        const double x = XValue(ep.Time);
        for (int i = 0; i < 5; ++i)
            if (cbDop[i]->isChecked()) pts[i].append(QPointF(x, ep.Dop[static_cast<size_t>(kIndex[i])]));
        all.append(QPointF(x, ep.Used));
    }
    // An unchecked kind has an empty list, so replace clears its curve; the series itself stays in
    // the chart and in the legend.
    for (int i = 0; i < 5; ++i) DopSeries[i]->replace(pts[i]);
    AllSeries->replace(all);
    SetAxes(*DOPChart, 0, 0, "DOP");
    SetAxes(*NSatsChart, 0, 0, {});
}

// Saves each visible chart to a file of its own, with one file dialog per chart; cancelling one
// does not stop the next.
void TMP_GraphForm::SaveGraphs() {
    auto save = [&](QChartView* view, const char* title, const char* file, const QString& text) {
        if (!view->isVisible()) return;
        const QString path = QFileDialog::getSaveFileName(
            this, title, file,
            "Bitmap images (*.bmp);;JPEG images (*.jpg *.jpeg);;PNG images (*.png);;TIFF images (*.tif);;GIF images (*.gif)");
        // A bare pattern means nothing was chosen.
        if (path.isEmpty() || path == "*.bmp") return;
        // The title is set just for the picture and removed again, since on screen the caption
        // label above the chart already shows it.
        view->chart()->setTitle(text);
        const QImage picture = view->grab().toImage();
        view->chart()->setTitle({});
        SaveGraphicToFile(picture, path.toStdString());
    };
    if (rbAzimuth->isChecked())
        save(AzimuthView, "Save azimuths as bmp-file", "Azimuths.bmp", stPlotName->text());
    else
        save(ElevationView, "Save elevations as bmp-file", "Elevations.bmp", stPlotName->text());
    save(DOPView, "Save DOPs as bmp-file", "DOPs.bmp", stPlotName->text());
    save(NSatsView, "Save number of SVs as bmp-file", "SVs.bmp", stNumSatCap->text());
}

// Prints each visible chart on a landscape page with the header above it. The painter is started
// at the first visible view, so without one no print job is begun; later views start a new page
// first. The orientation is set before begin so that it applies to the first page.
void TMP_GraphForm::PrintGraphs(QPrinter& printer) {
    printer.setPageOrientation(QPageLayout::Landscape);
    const Bitmap32 header = main_.DrawPrintHeader();
    QPainter p;
    bool first = true;
    for (QChartView* view : {AzimuthView, ElevationView, DOPView, NSatsView}) {
        if (!view->isVisible()) continue;
        if (first) {
            if (!p.begin(&printer)) return;
            first = false;
        } else {
            printer.newPage();
        }
        const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
        // Margins of 5 % of the shorter page side; the header above the chart.
        const int m = static_cast<int>(std::lround(0.05 * std::min(page.width(), page.height())));
        // Scales the header at half the size it would have at screen resolution: a 1200 dpi
        // printer and a 96 dpi screen give 1200 / 2 / 96 = 6.25, so 400 px become 2500 printer
        // dots. The lower bound of 1 guards the division.
        const double scale = printer.resolution() / 2.0 / std::max(1, logicalDpiX());
        const QRectF headerRect(m, m, header.width() * scale, header.height() * scale);
        p.drawImage(headerRect, header);
        // The chart takes the space left below the header, with the same margin on the other
        // sides.
        const QRectF chartRect(QPointF(m, headerRect.bottom() + m), QPointF(page.width() - m, page.height() - m));
        QString title = view == NSatsView ? stNumSatCap->text() : stPlotName->text();
        view->chart()->setTitle(title);
        view->render(&p, chartRect);
        view->chart()->setTitle({});
    }
}

// ---- obstruction editor

TMP_ObstructionsForm::TMP_ObstructionsForm(TXNV_Database& database, TMP_MainForm& main, TQVX_MissionPoints& plan, QWidget* parent)
    : QWidget(parent), WorkPoint(&database), main_(main), plan_(plan) {
    setObjectName("TMP_ObstructionsForm");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout;
    Caption = new QLabel(this);
    Caption->setObjectName("Caption");
    Caption->setAlignment(Qt::AlignCenter);
    Caption->setStyleSheet("background: navy; color: white");
    left->addWidget(Caption);
    pbObstr = new QWidget(this);
    pbObstr->setObjectName("pbObstr");
    // Without tracking, move events come only while a button is held, and the position texts and
    // the rubber band would not follow the free mouse.
    pbObstr->setMouseTracking(true);
    pbObstr->installEventFilter(this);
    left->addWidget(pbObstr, 1);
    auto* status = new QHBoxLayout;
    lbAzimuth = new QLabel("Azimuth", this);
    lbElevation = new QLabel("Elevation", this);
    status->addWidget(lbAzimuth);
    status->addWidget(lbElevation);
    status->addStretch();
    left->addLayout(status);
    row->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    btnComplete = new QPushButton("Complete obstruction", this);
    btnDelLine = new QPushButton("Delete last line", this);
    btnDelPoly = new QPushButton("Delete last obstruction", this);
    btnSave = new QPushButton("Save", this);
    // The buttons start disabled; Click, the delete commands and tbObstrClick enable them as soon
    // as there is something to act on.
    for (QPushButton* b : {btnComplete, btnDelLine, btnDelPoly, btnSave}) {
        b->setEnabled(false);
        b->setFixedWidth(149);
        right->addWidget(b);
    }
    right->addStretch();
    row->addLayout(right);
    connect(btnComplete, &QPushButton::clicked, this, [this] { btnCompleteClick(); });
    connect(btnDelLine, &QPushButton::clicked, this, [this] { tbDelLineClick(); });
    connect(btnDelPoly, &QPushButton::clicked, this, [this] { tbDelPolyClick(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { tbSaveClick(); });
}

// Rebuilds the stored picture from the grid and the working copy's polygons and requests a paint.
// Mouse moves do not need this: the paint handler copies the picture and adds just the rubber band
// on top. A radius of 10 or less leaves no room inside the plot's margin, so the old picture is
// kept.
void TMP_ObstructionsForm::Redraw() {
    const int R = main_.SkyPlotRadius;
    if (R <= 10) return;
    picture_ = MakeBitmap32(2 * R, 2 * R, kButtonFaceArgb);
    DrawSkyPlotGrid(picture_, R, plan_.CutOffAngle);
    DrawObstructions(picture_, WorkPoint, R, kButtonFaceArgb);
    pbObstr->update();
}

void TMP_ObstructionsForm::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (!isVisible()) return;
    // The plot is the largest circle that fits: an area of 600 by 440 px gives a radius of 220.
    // The radius is kept in the main window and shared with the sky plot, and the obstructions are
    // redrawn for it.
    const int R = std::min(pbObstr->width(), pbObstr->height()) / 2;
    if (R != main_.SkyPlotRadius && R > 10) {
        main_.SkyPlotRadius = R;
        Redraw();
    }
}

bool TMP_ObstructionsForm::eventFilter(QObject* o, QEvent* e) {
    if (o != pbObstr) return QWidget::eventFilter(o, e);
    if (e->type() == QEvent::Paint) {
        QPainter p(pbObstr);
        p.drawImage(0, 0, picture_);
        // The rubber band from the last corner set.
        TQVX_Obstruction* last = WorkPoint.Obstructions(WorkPoint.ObstructionCount() - 1);
        if (mouseInside_ && last && !WorkPoint.LastObstructionClosed && last->Count() > 0) {
            // The pixel corners depend on the radius, which may have changed since the last
            // conversion, so they are renewed before the first corner is compared with the mouse.
            last->UpdatePixelPolygon(main_.SkyPlotRadius);
            const TSinglePoint& f = last->PixelPolygon.front();
            // Within 3 px of the first corner a click closes the polygon: the rubber band turns green.
            const bool closes = std::abs(mouseX_ - f.X) < 3 && std::abs(mouseY_ - f.Y) < 3;
            p.setPen(QPen(closes ? Qt::green : Qt::red, 1));
            p.drawLine(anchor_, QPointF(mouseX_, mouseY_));
        }
        return true;
    }
    if (e->type() == QEvent::MouseMove) {
        const QPoint m = static_cast<QMouseEvent*>(e)->position().toPoint();
        MouseMove(m.x(), m.y());
    } else if (e->type() == QEvent::MouseButtonRelease) {
        const QPoint m = static_cast<QMouseEvent*>(e)->position().toPoint();
        // The position is updated first, so that labels and rubber band belong to the place that
        // was clicked.
        MouseMove(m.x(), m.y());
        Click(m.x(), m.y());
    }
    return QWidget::eventFilter(o, e);
}

void TMP_ObstructionsForm::MouseMove(int x, int y) {
    const int R = main_.SkyPlotRadius;
    mouseX_ = x;
    mouseY_ = y;
    mouseInside_ = x < 2 * R - 1 && y < 2 * R - 1 && x >= 0 && y >= 0;
    if (!mouseInside_) {
        lbAzimuth->clear();
        lbElevation->clear();
        return;
    }
    SkyPositionTexts(R, x, y, *lbAzimuth, *lbElevation);
    // Only an open polygon has a rubber band to move, so otherwise the repaint is saved.
    if (plan_.Count() > 0 && !WorkPoint.LastObstructionClosed) pbObstr->update();
}

// Adds one corner at the clicked pixel, which starts, extends or closes a polygon.
// LastObstructionClosed carries the state between clicks: true means that the next click begins a
// new polygon, false that the last one is still being drawn. Clicks outside the plot square change
// nothing but the stored mouse position.
void TMP_ObstructionsForm::Click(int x, int y) {
    const int R = main_.SkyPlotRadius;
    mouseX_ = x;
    mouseY_ = y;
    mouseInside_ = x < 2 * R - 1 && y < 2 * R - 1 && x >= 0 && y >= 0;
    if (!mouseInside_) return;
    WorkPoint.Modified = true;
    for (QPushButton* b : {btnSave, btnDelLine, btnDelPoly}) b->setEnabled(true);
    // With an empty list the flag is forced to true, so that the next test creates the first
    // polygon and the index below is valid.
    if (WorkPoint.ObstructionCount() == 0) WorkPoint.LastObstructionClosed = true;
    // A click after a closed polygon starts a new one.
    if (WorkPoint.LastObstructionClosed) WorkPoint.SetObstructionCount(WorkPoint.ObstructionCount() + 1);
    TQVX_Obstruction& o = *WorkPoint.Obstructions(WorkPoint.ObstructionCount() - 1);
    // The new corner is appended before it gets a position. In a polygon just begun, corner 0 is
    // this very corner and its pixel means nothing yet; the count test below keeps it from being
    // compared.
    o.SetCount(o.Count() + 1);
    const int last = o.Count() - 1;
    int fx = 0, fy = 0;
    o.VertexToPixel(R, 0, fx, fy);
    // Three corners at least: the closing corner snaps exactly onto the first one.
    if (o.Count() >= 3 && std::abs(x - fx) < 3 && std::abs(y - fy) < 3) {
        // Uses the first corner's pixel in place of the mouse position, so the first and last
        // corner coincide and the outline has no gap.
        o.PixelToVertex(R, last, fx, fy);
        anchor_ = QPointF(fx, fy);
        WorkPoint.LastObstructionClosed = true;
        btnComplete->setEnabled(false);
    } else {
        o.PixelToVertex(R, last, x, y);
        anchor_ = QPointF(x, y);
        WorkPoint.LastObstructionClosed = false;
        btnComplete->setEnabled(o.Count() > 2);
    }
    Redraw();
}

// Closes the polygon as a click on the first corner would, by appending a corner at the first
// one's pixel. A triangle is thus kept as four corners. Fewer than three corners enclose no area
// and are refused, as is a polygon that is already closed.
void TMP_ObstructionsForm::btnCompleteClick() {
    TQVX_Obstruction* o = WorkPoint.Obstructions(WorkPoint.ObstructionCount() - 1);
    if (!o || WorkPoint.LastObstructionClosed || o->Count() < 3) return;
    const int R = main_.SkyPlotRadius;
    int fx = 0, fy = 0;
    o->VertexToPixel(R, 0, fx, fy);
    o->SetCount(o->Count() + 1);
    o->PixelToVertex(R, o->Count() - 1, fx, fy);
    anchor_ = QPointF(fx, fy);
    WorkPoint.LastObstructionClosed = true;
    btnComplete->setEnabled(false);
    Redraw();
}

void TMP_ObstructionsForm::UpdateDeleteButtons() {
    const bool any = WorkPoint.ObstructionCount() > 0;
    btnDelLine->setEnabled(any);
    btnDelPoly->setEnabled(any);
}

// Takes the last corner away. A closed triangle has four corners; after one deletion three are
// left, the polygon is open again, the rubber band starts at the third corner and Complete becomes
// available.
void TMP_ObstructionsForm::tbDelLineClick() {
    TQVX_Obstruction* o = WorkPoint.Obstructions(WorkPoint.ObstructionCount() - 1);
    WorkPoint.Modified = true;
    btnSave->setEnabled(true);
    if (o && o->Count() > 0) {
        o->SetCount(o->Count() - 1);
        WorkPoint.LastObstructionClosed = false;
    }
    // Removing the last remaining corner removes the polygon too. The one before it, if there is
    // one, was finished before this one began, so the state returns to closed.
    if (o && o->Count() == 0) {
        WorkPoint.SetObstructionCount(WorkPoint.ObstructionCount() - 1);
        WorkPoint.LastObstructionClosed = true;
    } else if (o) {
        int x = 0, y = 0;
        o->VertexToPixel(main_.SkyPlotRadius, o->Count() - 1, x, y);
        anchor_ = QPointF(x, y);
    }
    // Fetched again because the obstruction that o referred to may just have been removed; it is
    // now the previous polygon, or null.
    o = WorkPoint.Obstructions(WorkPoint.ObstructionCount() - 1);
    btnComplete->setEnabled(!WorkPoint.LastObstructionClosed && o && o->Count() >= 3);
    Redraw();
    UpdateDeleteButtons();
}

void TMP_ObstructionsForm::tbDelPolyClick() {
    if (WorkPoint.ObstructionCount() == 0) return;
    WorkPoint.Modified = true;
    btnSave->setEnabled(true);
    WorkPoint.SetObstructionCount(WorkPoint.ObstructionCount() - 1);
    // A new polygon can be started only after the one before it is closed, so whatever remains is
    // closed.
    WorkPoint.LastObstructionClosed = true;
    Redraw();
    UpdateDeleteButtons();
    btnComplete->setEnabled(false);
}

// An unclosed polygon is no obstruction: it is dropped before saving.
void TMP_ObstructionsForm::CloseLast() {
    if (!WorkPoint.LastObstructionClosed && WorkPoint.ObstructionCount() > 0)
        WorkPoint.SetObstructionCount(WorkPoint.ObstructionCount() - 1);
    WorkPoint.LastObstructionClosed = true;
}

// The unclosed polygon has to be dropped before the copy, otherwise it would reach the selected
// point and the database. The whole plan is saved, not just this point's obstructions.
void TMP_ObstructionsForm::SaveObstructions() {
    CloseLast();
    if (main_.SelectedPoint) main_.SelectedPoint->Assign(WorkPoint);
    plan_.SaveToDatabase();
    WorkPoint.Modified = false;
    btnSave->setEnabled(false);
    btnComplete->setEnabled(false);
}

void TMP_ObstructionsForm::tbSaveClick() {
    SaveObstructions();
    // The picture may still show an unclosed polygon that the save has dropped, so it is drawn
    // again.
    Redraw();
}

// Called when the editor is being left, by ShowView or on closing the window. Without changes it
// returns at once and leaves the hiding to the caller. After a No the selected point keeps its old
// obstructions, and the working copy is filled afresh the next time the editor is opened.
void TMP_ObstructionsForm::tbExitClick() {
    if (!WorkPoint.Modified) return;
    hide();
    const bool open = !WorkPoint.LastObstructionClosed && WorkPoint.ObstructionCount() > 0;
    const std::string q = std::string("Save obstructions") + (open ? " (except unclosed one)" : "") + "?";
    if (MessageBoxFmt("%s", {q}, MsgDlgType::Confirmation, {MsgDlgBtn::Yes, MsgDlgBtn::No}, 12) == mrYes) {
        SaveObstructions();
    } else {
        // Cleared after a No as well, so the same question does not come up again for edits
        // already given up.
        WorkPoint.Modified = false;
        btnSave->setEnabled(false);
    }
}

// ---- almanac view and input

TMP_AlmanacForm::TMP_AlmanacForm(TQVX_ProjectProperties& properties, QWidget* parent) : QWidget(parent), properties_(properties) {
    setObjectName("TMP_AlmanacForm");
    setFixedSize(481, 291);
    auto* root = new QVBoxLayout(this);
    auto* caption = new QLabel("Almanac", this);
    caption->setStyleSheet("font-weight: bold");
    root->addWidget(caption);
    pcAlm = new QStackedWidget(this);
    root->addWidget(pcAlm, 1);
    // Builds one page of labelled values, two pairs per row: field 5 goes to row 2, column 2, with
    // its value in column 3. The second string of each pair becomes the value label's object name,
    // which ShowAlmanac uses to find it.
    auto page = [&](const char* name, std::initializer_list<std::pair<const char*, const char*>> fields) {
        auto* w = new QWidget(pcAlm);
        w->setObjectName(name);
        auto* g = new QGridLayout(w);
        int i = 0;
        for (const auto& [label, control] : fields) {
            const int col = (i % 2) * 2, row = i / 2;
            g->addWidget(new QLabel(label, w), row, col);
            auto* value = new QLabel(w);
            value->setObjectName(control);
            value->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            value->setAutoFillBackground(true);
            value->setMinimumWidth(90);
            g->addWidget(value, row, col + 1);
            ++i;
        }
        pcAlm->addWidget(w);
    };
    // The order of the two calls fixes the page numbers, 0 for GPS and 1 for GLONASS, that
    // ShowAlmanac selects.
    page("GPS", {{" SV PRN", "stSVG"},
                 {" Reference week", "STwna"},
                 {" Reference time of week", "STtoa"},
                 {" Health summary", "stHealthA"},
                 {" Satellite health", "stHealthS"},
                 {" Satellite configuration", "STconfig"},
                 {" Date/Time", "stDTG"},
                 {" ecc", "STecc"},
                 {" rootA", "STrootA"},
                 {" m0", "STm0"},
                 {" omega0", "STom0"},
                 {" argPer", "STargPer"},
                 {" omegaDot", "STomDot"},
                 {" deli", "STdeli"},
                 {" af0", "STaf0"},
                 {" af1", "STaf1"}});
    page("GLONASS", {{" Slot number", "STSVR"},
                     {" SV frequency channel", "STfrqNum"},
                     {" Day number", "STdna"},
                     {" tlam", "STtlam"},
                     {" Satellite health", "stHealthR"},
                     {" Date", "stDTR"},
                     {" lambda", "STlambda"},
                     {" ecc", "STeccR"},
                     {" argPer", "STargPerR"},
                     {" delT", "STdelT"},
                     {" delTdt", "STdelTdt"},
                     {" deli", "STdeliR"},
                     {" tauSys", "STtauSys"},
                     {" tauN", "STtauN"}});
}

// Looks the label up by object name through all pages, so the names must be unique across both and
// must match those given in the constructor; findChild returns null for an unknown name.
QLabel* TMP_AlmanacForm::Field(const char* name) const { return findChild<QLabel*>(name); }

// Selects the page by satellite system, 1 for GPS and 2 for GLONASS, and fills its fields. For
// another system the form keeps what it showed before. The date follows the project's time mode,
// as the other times in the window do.
void TMP_AlmanacForm::ShowAlmanac(const TQVX_Almanac& a) {
    // Orbit and clock elements (√a in √m, clock terms af0, af1 in s and s/s) to four significant digits.
    auto sci = [](double v) { return QString::number(v, 'E', 3) + " "; };
    auto num = [](long long v) { return QString::number(v) + " "; };
    auto health = [&](const char* name, bool good) {
        QLabel* l = Field(name);
        l->setText(good ? "Good" : "Bad");
        QPalette pal = l->palette();
        pal.setColor(QPalette::Window, good ? QColor(85, 210, 0) : QColor(255, 201, 59));
        l->setPalette(pal);
    };
    const double dt = TQVX_Scenario::ToDateTime(properties_.TimeMode, a.GPSTime);
    const QString date = QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(dt))).toString("yyyy-MM-dd");
    if (a.SatCode == 1) {
        pcAlm->setCurrentIndex(0);
        const AlmanacKepler& k = a.Kepler;
        Field("stSVG")->setText(num(k.sv));
        Field("STwna")->setText(num(k.wna));
        Field("STtoa")->setText(num(k.toa));
        Field("stHealthS")->setText(num(k.healthS));
        Field("STconfig")->setText(num(k.config));
        // GPS health 0 is good; the GLONASS almanac's flag is 1 for good.
        health("stHealthA", k.health == 0);
        Field("STaf1")->setText(sci(k.af1));
        Field("STaf0")->setText(sci(k.af0));
        Field("STrootA")->setText(sci(k.rootA));
        Field("STecc")->setText(sci(k.ecc));
        Field("STm0")->setText(sci(k.m0));
        Field("STom0")->setText(sci(k.omega0));
        Field("STargPer")->setText(sci(k.argPer));
        Field("STdeli")->setText(sci(k.deli));
        Field("STomDot")->setText(sci(k.omegaDot));
        Field("stDTG")->setText(date);
    } else if (a.SatCode == 2) {
        pcAlm->setCurrentIndex(1);
        const AlmanacGlonass& g = a.Glonass;
        Field("STSVR")->setText(num(g.sv));
        Field("STfrqNum")->setText(num(g.frqNum));
        Field("STdna")->setText(num(g.dna));
        Field("STtlam")->setText(num(std::llround(g.tlam)));
        health("stHealthR", g.health == 1);
        Field("STtauN")->setText(sci(g.tauN));
        Field("STtauSys")->setText(sci(g.tauSys));
        Field("STeccR")->setText(sci(g.ecc));
        Field("STlambda")->setText(sci(g.lambda));
        Field("STargPerR")->setText(sci(g.argPer));
        Field("STdelT")->setText(sci(g.delT));
        Field("STdelTdt")->setText(sci(g.delTdt));
        Field("STdeliR")->setText(sci(g.deli));
        Field("stDTR")->setText(date);
    }
}

// No kind is preselected, so the dialog can be accepted without a choice; Format then returns 0.
TMP_AlmanacInputForm::TMP_AlmanacInputForm(QWidget* parent) : QDialog(parent) {
    setObjectName("TMP_AlmanacInputForm");
    setWindowTitle("Almanac input");
    auto* root = new QVBoxLayout(this);
    RBAlmYuma = new QRadioButton("Yuma (GPS)", this);
    RBAlmSem = new QRadioButton("Sem (GPS)", this);
    rbAlmGLO = new QRadioButton("Almanac_GLO (GLONASS)", this);
    for (QRadioButton* rb : {RBAlmYuma, RBAlmSem, rbAlmGLO}) root->addWidget(rb);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    root->addWidget(box);
}

// The numbers are those that tbImportClick and ImportFile test: the first picks the file filter by
// them, the second the almanac reader.
int TMP_AlmanacInputForm::Format() const {
    if (RBAlmYuma->isChecked()) return 1;
    if (RBAlmSem->isChecked()) return 2;
    if (rbAlmGLO->isChecked()) return 3;
    return 0;
}

}  // namespace qvx
