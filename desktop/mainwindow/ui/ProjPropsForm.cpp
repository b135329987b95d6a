/*
 * Runs the dialog that creates a project or edits the open one. The constructor builds the pages
 * and then fills them, for a new project from defaults and the favorite scenario, for an open one
 * from its properties. Scenario values pass through ScenarioToControls and back through
 * ControlsToScenario, so a setting added to one needs its counterpart in the other. On OK, accept
 * checks the input, writes a new project's file or has a changed epoch confirmed. StoreInto,
 * StoreReferencePoints and WriteProjectCoordSystems are separate steps that read the same controls
 * and the flags accept has set.
 */
#include "ProjPropsForm.h"

#include "AdjustPropsForms.h"
#include "CoordSysChoiceSmallForm.h"
#include "FiducialForms.h"
#include "FormHelpers.h"
#include "GPSTimeForm.h"
#include "GeoidPropsForm.h"
#include "SatsForm.h"
#include "YQVCoordSysForm.h"
#include "adjustment/NetworkCommands.h"
#include "adjustment/ReferencePointStore.h"
#include "core/Folders.h"
#include "core/MessageDialog.h"
#include "core/Params.h"
#include "core/ProjectFiles.h"
#include "core/ResStrings.h"
#include "gnss/SatArray.h"
#include "processing/ProcessObjects.h"
#include "project/ProjectProperties.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCalendarWidget>
#include <QDate>
#include <QDateEdit>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>

namespace qvx {

using namespace formhelpers;
namespace fs = std::filesystem;

namespace {

// Tree items carry an id under this role: the category's id on a category node and the coordinate
// system's id on a leaf.
constexpr int kIdRole = Qt::UserRole;
// The order matters: index 0 has to be "NONE", which is tested by its position, and the last entry
// also stands for a value that matches no preset. The numbers are written with a point and shown
// with the locale's separator.
const char* const kTolerances[] = {"NONE", "0.01", "0.50", "1.00", "2.50", "5.00", "15.00", "300.00"};
// Only the denominators are listed. The value 1 is kept out because it is the stored code for
// fitting the network to the page.
constexpr int kScales[] = {1000000, 500000, 200000, 100000, 50000, 20000, 10000, 5000, 2000, 1000, 500, 200, 100};
// These ids go into each list that ProjectCoordSysIdList makes, ahead of the others and whatever
// is checked in the tree.
constexpr int32_t kFixedSystems[] = {118, 166, 1276, 169, 170, 171, 172, 173, 174, 175, 176};
// The reference-epoch edit's lowest date stands for "no reference epoch".
const QDate kNoEpochDate(1900, 1, 1);

// Century years are leap years only when 400 divides them: 2024 and 2000 are, 1900 is not.
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Runs a call each time the watched widget is shown.
class OnShow : public QObject {
public:
    // The parent owns the filter, so passing the watched widget as the parent makes both go
    // together and keeps the call from outliving it.
    OnShow(QObject* parent, std::function<void()> call) : QObject(parent), call_(std::move(call)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show) call_();
        // Returning false lets the watched widget handle the event as usual.
        return false;
    }

private:
    std::function<void()> call_;
};

// An empty folder stays empty, since a lone slash would turn "no folder" into the root of the file
// system.
std::string WithTrailingSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

QDoubleSpinBox* RealEdit(const char* name, double lo, double hi, int decimals) {
    auto* e = Named(new QDoubleSpinBox, name);
    // A value set outside the range is cut to the nearer end, so the range also limits what a
    // scenario can load into the edit.
    e->setRange(lo, hi);
    e->setDecimals(decimals);
    return e;
}

QSpinBox* WholeEdit(const char* name, int lo, int hi) {
    auto* e = Named(new QSpinBox, name);
    // The range cuts loaded values as well: with 0 to 90 for the cut off angle, a stored 95 would
    // show as 90 and be written back as 90.
    e->setRange(lo, hi);
    return e;
}

// A tolerance box: "NONE" (0) or a preset whose number fills the edit.
void SetTolerance(QComboBox* box, QDoubleSpinBox* edit, double value) {
    if (value == 0) {
        box->setCurrentIndex(0);
        edit->setVisible(false);
        return;
    }
    // The selection is cleared first, so that an index still below 0 after the loop means that no
    // preset matched.
    box->setCurrentIndex(-1);
    for (int i = 1; i < box->count(); ++i)
        if (std::abs(box->itemText(i).trimmed().toDouble() - value) < 1e-9) box->setCurrentIndex(i);
    // The edit carries the real value, and the box only has to be off "NONE" for it to be stored.
    // A tolerance of 3, for example, has no preset: the box goes to the last item and the edit
    // shows 3.000.
    if (box->currentIndex() < 0) box->setCurrentIndex(box->count() - 1);
    edit->setVisible(true);
    edit->setValue(value);
}

}  // namespace

// Counts the days gone since 1 January over the length of the year, so 1 January gives the bare
// year. For 1 March 2020, day 61 of 366, the result is 2020 + 60 / 366, about 2020.1639.
double DecimalYearOf(int year, int month, int day) {
    const QDate d(year, month, day);
    const int days = IsLeap(year) ? 366 : 365;
    return year + (d.dayOfYear() - 1) / double(days);
}

void DateOfDecimalYear(double decimalYear, int& year, int& month, int& day) {
    year = static_cast<int>(std::floor(decimalYear));
    const int days = IsLeap(year) ? 366 : 365;
    // Rounding to the nearest day undoes the small error of the division: 2020.1639 gives 59.99,
    // so 60 days after 1 January, which is 1 March. The clamp keeps the date inside its year:
    // 2021.999 gives 364.6, rounded to 365 and cut to 364, so 31 December 2021 and not 1 January
    // 2022.
    const int dayOfYear = std::clamp(static_cast<int>(std::lround((decimalYear - year) * days)), 0, days - 1);
    const QDate d = QDate(year, 1, 1).addDays(dayOfYear);
    year = d.year();
    month = d.month();
    day = d.day();
}

// Joins the ids with commas and no blanks: the fixed systems, the display system, those the
// reference points need, then the checked ones. An id keeps its first place and is never repeated.
// With display system 118, no reference points and 166 and 200 checked, only 200 is added after
// the fixed ids.
std::string ProjectCoordSysIdList(TXNV_Database& project, TXNV_Database* param, int32_t displayId,
                                  const std::vector<int32_t>& checked) {
    std::vector<int32_t> ids(std::begin(kFixedSystems), std::end(kFixedSystems));
    std::set<int32_t> seen(ids.begin(), ids.end());
    // Ids of 0 or below mean "no system" and are dropped. The insert into the set reports whether
    // the id is new, which keeps duplicates out of the list.
    auto add = [&](int32_t id) {
        if (id > 0 && seen.insert(id).second) ids.push_back(id);
    };
    // The display system stays in the project, so that the project still shows its coordinates.
    add(displayId);
    if (project.TableExists("ReferencePoint")) {
        // A point names its system directly or, failing that, only its datum. For a datum the
        // parameter database supplies the system with the lowest id, and each datum is looked up
        // once however many points share it. Without that database such points add nothing.
        auto rs = project.OpenRecordset("SELECT CoordSysID, DatumID FROM [ReferencePoint] ORDER BY CoordSysID, DatumID");
        std::set<int32_t> datums;
        for (; !rs->Eof(); rs->MoveNext()) {
            const int32_t cs = rs->GetInteger("CoordSysID"), datum = rs->GetInteger("DatumID");
            if (cs > 0) {
                add(cs);
            } else if (datum > 0 && param && datums.insert(datum).second) {
                auto d = param->OpenRecordsetBound("SELECT ID FROM [CoordSys] WHERE RegionID = ? ORDER BY ID", {datum});
                if (!d->Eof()) add(d->GetInteger("ID"));
            }
        }
    }
    for (int32_t id : checked) add(id);
    std::string out;
    for (int32_t id : ids) out += (out.empty() ? "" : ",") + std::to_string(id);
    return out;
}

// The properties may be null, and so may the parameter database taken from them, so the methods
// test both before use. The steps below depend on their order: pages first, then the controls,
// then the lists that select something in those controls.
TQVX_ProjPropsForm::TQVX_ProjPropsForm(QWidget* owner, bool isNew, TQVX_ProjectProperties* properties,
                                       const std::string& defaultFolder)
    : TQVX_MLang_Form(owner, false), isNew_(isNew), props_(properties), param_(properties ? properties->ParamDatabase : nullptr) {
    setObjectName("QVX_ProjPropsForm");
    setWindowTitle("Project properties");
    // The two questions go through replaceable callbacks. AskText returns no value on Cancel,
    // which keeps it apart from an empty text confirmed with OK.
    AskText = [this](const std::string& caption, const std::string& prompt) -> std::optional<std::string> {
        bool ok = false;
        const QString t = QInputDialog::getText(this, Q(caption), Q(prompt), QLineEdit::Normal, {}, &ok);
        if (!ok) return std::nullopt;
        return S(t);
    };
    Confirm = [](const std::string& q) {
        return MessageBoxFmt("%s", {q}, MsgDlgType::Confirmation, {MsgDlgBtn::Yes, MsgDlgBtn::No}) == mrYes;
    };

    auto* top = new QVBoxLayout(this);
    PageControl1 = Named(new QTabWidget, "PageControl1");
    top->addWidget(PageControl1);
    // The general page has to come first, because the scenario page connects the user datum box
    // made there. BuildOtherPages has to come last, because it hides the "Adjustment" tab that
    // BuildCoordSysPages adds.
    BuildGeneralPage();
    BuildScenarioPage();
    BuildReferencePointsPage();
    BuildCoordSysPages();
    BuildOtherPages();

    auto* buttons = new QHBoxLayout;
    OKBtn = Named(new QPushButton("OK"), "OKBtn");
    CancelBtn = Named(new QPushButton("Cancel"), "CancelBtn");
    OKBtn->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addSpacing(8);
    buttons->addWidget(CancelBtn);
    buttons->addStretch();
    top->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // Wide enough for every page's tab in one row.
    resize(std::max(sizeHint().width(), PageControl1->tabBar()->sizeHint().width() + 40), 640);
    // Runs only after all pages exist, since loading a scenario also sets the time, satellite,
    // print, report and internet controls.
    FillControls();
    if (isNew_) {
        // The folder remembered from the last new project is used while it still exists, otherwise
        // the caller's default. When neither is a folder the edit stays empty and Validate asks
        // for one.
        std::string folder = ProcessParams() ? ProcessParams()->DefaultProjPath : std::string();
        std::error_code ec;
        if (folder.empty() || !fs::is_directory(folder, ec)) folder = defaultFolder;
        if (!folder.empty() && fs::is_directory(folder, ec)) edPath->setText(Q(WithTrailingSlash(folder)));
    }
    FillScenarioList(isNew_ && ProcessParams() ? ProcessParams()->FavoriteScenarioID : 0);
    // Selecting an item in code does not emit activated, so the favorite scenario has to be loaded
    // by an explicit call.
    if (isNew_ && cbScenario->currentIndex() >= 0) cbScenarioChange();
    // The tree is filled before the choice of the display system is filtered, since the filter
    // reads the check marks.
    FillCoordSysTree();
    if (MapCoordSys) {
        // A new project starts on system 118, which is also the one FillCoordSysTree checks in any
        // case.
        MapCoordSys->SetCoordSys(props_ && !isNew_ ? props_->DisplayCoordSysID : 118);
        MapCoordSys->FilterByTree(ACoordSysTree);
    }
    FillGeoidList();
    FormCreated();
}

TQVX_ProjPropsForm::~TQVX_ProjPropsForm() = default;

void TQVX_ProjPropsForm::BuildGeneralPage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    edName = Named(new QLineEdit, "edName");
    form->addRow("Name", edName);
    edPath = Named(new QLineEdit, "edPath");
    sbOpen = Named(new QPushButton("..."), "sbOpen");
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(edPath, 1);
    pathRow->addWidget(sbOpen);
    form->addRow("Full path", pathRow);
    connect(sbOpen, &QPushButton::clicked, this, [this] {
        std::error_code ec;
        // The folder dialog starts in the typed folder only when that exists; otherwise it picks
        // its own starting place.
        const QString start = fs::is_directory(S(edPath->text()), ec) ? edPath->text() : QString();
        const QString f = QFileDialog::getExistingDirectory(this, "Select folder for project files", start);
        if (!f.isEmpty()) edPath->setText(Q(WithTrailingSlash(S(f))));
    });
    edCoordinator = Named(new QLineEdit, "edCoordinator");
    form->addRow("Creator", edCoordinator);
    edAgency = Named(new QLineEdit, "edAgency");
    form->addRow("Agency", edAgency);
    edDate = Named(new QLineEdit, "edDate");
    edTime = Named(new QLineEdit, "edTime");
    edDate->setReadOnly(true);
    edTime->setReadOnly(true);
    auto* created = new QHBoxLayout;
    created->addWidget(edDate);
    created->addWidget(edTime);
    form->addRow("Created", created);
    cbUserDatum = Named(new QComboBox, "cbUserDatum");
    form->addRow("Datum", cbUserDatum);
    dtReferenceEpoch = Named(new QDateEdit, "dtReferenceEpoch");
    dtReferenceEpoch->setDisplayFormat("yyyy-MM-dd");
    dtReferenceEpoch->setCalendarPopup(true);
    dtReferenceEpoch->setMinimumDate(kNoEpochDate);
    // A date edit shows its special text in place of the date while it stands at its minimum. This
    // is how kNoEpochDate reads as "no epoch", so the minimum and this text belong together.
    dtReferenceEpoch->setSpecialValueText(Q(GetStr(396)));
    // Without an epoch the calendar opens on this month, not on January 1900.
    if (QCalendarWidget* calendar = dtReferenceEpoch->calendarWidget())
        calendar->installEventFilter(new OnShow(calendar, [this, calendar] {
            if (dtReferenceEpoch->date() == kNoEpochDate)
                calendar->setCurrentPage(QDate::currentDate().year(), QDate::currentDate().month());
        }));
    form->addRow("Reference epoch", dtReferenceEpoch);
    meComment = Named(new QPlainTextEdit, "meComment");
    form->addRow("Comment", meComment);
    PageControl1->addTab(page, "General");

    // The first item carries id 0, meaning no user datum. It has to stay at index 0, because
    // ScenarioToControls falls back to that index for an id it cannot find.
    cbUserDatum->addItem(Q("(" + GetStr(396) + ")"), 0);
    if (param_) {
        try {
            auto rs = param_->OpenRecordset(
                "SELECT * FROM [Datum] WHERE UserDefined = TRUE AND NonEarth = TRUE AND DatumID NOT IN "
                "(SELECT LocalDatumID FROM [CoordSys] WHERE Local = TRUE) ORDER BY DatumName");
            for (; !rs->Eof(); rs->MoveNext()) cbUserDatum->addItem(Q(rs->GetString("DatumName")), rs->GetInteger("DatumID"));
        } catch (const std::exception&) {
            // A parameter database without user datums offers none.
        }
    }
    cbUserDatum->setCurrentIndex(0);
}

void TQVX_ProjPropsForm::BuildScenarioPage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* scenarioRow = new QHBoxLayout;
    cbScenario = Named(new QComboBox, "cbScenario");
    sbSaveScenario = Named(new QPushButton("Save current scenario"), "sbSaveScenario");
    sbDeleteScenario = Named(new QPushButton("Delete current scenario"), "sbDeleteScenario");
    sbFavorite = Named(new QPushButton("Set current scenario as default"), "sbFavorite");
    scenarioRow->addWidget(cbScenario, 1);
    scenarioRow->addWidget(sbSaveScenario);
    scenarioRow->addWidget(sbDeleteScenario);
    scenarioRow->addWidget(sbFavorite);
    v->addLayout(scenarioRow);
    // The signal activated comes only from the user's own choice. FillScenarioList can therefore
    // refill the box without loading a scenario over what has been typed.
    connect(cbScenario, &QComboBox::activated, this, [this] { cbScenarioChange(); });
    connect(cbUserDatum, &QComboBox::activated, this, [this] { cbScenarioChange(); });
    connect(sbSaveScenario, &QPushButton::clicked, this, [this] { sbSaveScenarioClick(); });
    connect(sbDeleteScenario, &QPushButton::clicked, this, [this] { sbDeleteScenarioClick(); });
    connect(sbFavorite, &QPushButton::clicked, this, [this] { sbFavoriteClick(); });
    // The scenario commands need a chosen scenario.
    connect(cbScenario, &QComboBox::currentIndexChanged, this, [this](int i) {
        sbDeleteScenario->setEnabled(i >= 0);
        sbFavorite->setEnabled(i >= 0);
    });

    auto* g = new QGridLayout;
    int row = 0;
    auto addRow = [&](const char* caption, QWidget* w, const char* unit = nullptr) {
        g->addWidget(new QLabel(caption), row, 0);
        g->addWidget(w, row, 1);
        if (unit) g->addWidget(new QLabel(unit), row, 2);
        ++row;
    };
    edMaxEpochGap = WholeEdit("edMaxEpochGap", 1, 99999);
    addRow("Max epoch gap", edMaxEpochGap, "epochs");
    edMinRecordsetSize = WholeEdit("edMinRecordsetSize", 1, 99999999);
    addRow("Min recordset size", edMinRecordsetSize, "epochs");
    edMaxRMS = RealEdit("edMaxRMS", 0, 1e6, 3);
    addRow("Criterion for static", edMaxRMS, "(* RMS)");
    edCutOff = WholeEdit("edCutOff", 0, 90);
    addRow("Cut off angle", edCutOff, "°");
    // The presets are shown with the locale's separator and padded to 8 characters, so that the
    // numbers line up. Whoever reads an item's text back has to trim it and undo the separator, as
    // ToleranceChange does.
    const QChar sep = QLocale().decimalPoint().at(0);
    auto toleranceRow = [&](const char* caption, const char* boxName, const char* editName, QComboBox*& box,
                            QDoubleSpinBox*& edit) {
        box = Named(new QComboBox, boxName);
        for (const char* t : kTolerances) {
            QString item = QString(t).rightJustified(8, ' ');
            if (sep != '.') item.replace('.', sep);
            box->addItem(item);
        }
        // The lowest value is 0.001 because a stored 0 means "NONE"; the edit itself cannot
        // produce it.
        edit = RealEdit(editName, 0.001, 1e6, 3);
        auto* h = new QHBoxLayout;
        h->addWidget(box);
        h->addWidget(edit);
        g->addWidget(new QLabel(caption), row, 0);
        g->addLayout(h, row, 1);
        g->addWidget(new QLabel("meters"), row, 2);
        ++row;
        QComboBox* b = box;
        QDoubleSpinBox* e = edit;
        connect(box, &QComboBox::activated, this, [this, b, e] { ToleranceChange(b, e); });
    };
    g->addWidget(new QLabel("Tolerance"), row++, 0);
    toleranceRow("For static", "cbMaxSiteRMS", "edMaxSiteRMS", cbMaxSiteRMS, edMaxSiteRMS);
    toleranceRow("For O-files", "cbOFileTolerance", "edOFileTolerance", cbOFileTolerance, edOFileTolerance);
    // A limit is a check box with an edit in kilometers, while the scenario holds meters. The
    // check box decides whether the limit applies, and its handler only enables or greys the edit
    // and the unit.
    auto lengthRow = [&](const char* caption, const char* boxName, const char* editName, QCheckBox*& box, QDoubleSpinBox*& edit) {
        box = Named(new QCheckBox(caption), boxName);
        edit = RealEdit(editName, 0, 1e5, 3);
        g->addWidget(box, row, 0);
        g->addWidget(edit, row, 1);
        auto* km = new QLabel("km");
        g->addWidget(km, row, 2);
        ++row;
        QDoubleSpinBox* e = edit;
        connect(box, &QCheckBox::toggled, this, [e, km](bool on) {
            e->setEnabled(on);
            km->setEnabled(on);
        });
    };
    g->addWidget(new QLabel("Vector length"), row++, 0);
    lengthRow("Min", "cbVectorLengthMin", "edVectorLengthMin", cbVectorLengthMin, edVectorLengthMin);
    lengthRow("Max", "cbVectorLengthMax", "edVectorLengthMax", cbVectorLengthMax, edVectorLengthMax);
    g->addWidget(new QLabel("Create auto stop"), row++, 0);
    rseMaxSpeedStop = RealEdit("rseMaxSpeedStop", 0, 1e4, 3);
    addRow("Max speed, m/s", rseMaxSpeedStop);
    rseMaxEpochStop = WholeEdit("rseMaxEpochStop", 1, 99999);
    addRow("Max epoch", rseMaxEpochStop);
    // An epoch gap above what the table holds is cut to its largest value.
    auto capGap = [this] {
        // Setting the value raises valueChanged again, but 32767 no longer passes the test, so the
        // handler runs just once more.
        if (edMaxEpochGap->value() > 32767) edMaxEpochGap->setValue(32767);
    };
    connect(edMaxEpochGap, &QSpinBox::valueChanged, this, capGap);
    connect(rseMaxEpochStop, &QSpinBox::valueChanged, this, capGap);

    auto* h = new QHBoxLayout;
    h->addLayout(g, 3);
    auto* flags = new QVBoxLayout;
    flags->addWidget(new QLabel("Auto start"));
    flags->addWidget(cbProcessAfterImport = Named(new QCheckBox("Processing"), "cbProcessAfterImport"));
    flags->addWidget(cbAdjustAfterImport = Named(new QCheckBox("Adjustment"), "cbAdjustAfterImport"));
    flags->addSpacing(8);
    flags->addWidget(cbRoundGPSTime = Named(new QCheckBox("Round GPS time"), "cbRoundGPSTime"));
    flags->addWidget(cbMergeFiles = Named(new QCheckBox("Merge files"), "cbMergeFiles"));
    flags->addWidget(cbSnapToRinexHeader = Named(new QCheckBox("Snap to RINEX coordinates"), "cbSnapToRinexHeader"));
    flags->addWidget(cbMovingBase = Named(new QCheckBox("Moving Base"), "cbMovingBase"));
    flags->addStretch();
    RestoreDefaultBtn = Named(new QPushButton("Default"), "RestoreDefaultBtn");
    flags->addWidget(RestoreDefaultBtn);
    connect(RestoreDefaultBtn, &QPushButton::clicked, this, [this] { RestoreDefaultBtnClick(); });
    h->addLayout(flags, 2);
    v->addLayout(h);
    v->addStretch();
    PageControl1->addTab(page, "Scenario");
}

void TQVX_ProjPropsForm::BuildReferencePointsPage() {
    auto* page = new QWidget;
    auto* h = new QHBoxLayout(page);
    // An open project's tree works on the project's database. A new project has none yet, so its
    // tree gets null and its points wait for StoreReferencePoints.
    TXNV_Database* project = isNew_ || !props_ ? nullptr : props_->Database;
    ProgramTree = new TQVX_FiducialTreeForm(param_, false, GetStr(398), false, false);
    ProjectTree = new TQVX_FiducialTreeForm(project, true, GetStr(296), false, isNew_);
    for (TQVX_FiducialTreeForm* t : {ProgramTree, ProjectTree}) {
        t->ReloadList();
        t->RefreshTree();
    }
    auto* middle = new QVBoxLayout;
    sbAddToProj = Named(new QPushButton(">"), "sbAddToProj");
    sbAddToProj->setToolTip("Add selected to project");
    sbAddToParam = Named(new QPushButton("<"), "sbAddToParam");
    sbAddToParam->setToolTip("Add selected to program list");
    for (QPushButton* b : {sbAddToProj, sbAddToParam}) b->setFixedWidth(28);
    middle->addStretch();
    middle->addWidget(sbAddToProj);
    middle->addWidget(sbAddToParam);
    middle->addStretch();
    h->addWidget(ProgramTree, 1);
    h->addLayout(middle);
    h->addWidget(ProjectTree, 1);
    // As a drop of the selection would.
    auto bring = [](TQVX_FiducialTreeForm* from, TQVX_FiducialTreeForm* to) {
        QTreeWidgetItem* node = from->ATreeView->currentItem();
        // Without a selected node nothing is copied. The target is the other tree's root item, so
        // both trees have to be refreshed, as above, before the buttons are of use.
        if (node) to->DropFrom(*from, node, to->ATreeView->topLevelItem(0));
    };
    connect(sbAddToProj, &QPushButton::clicked, this, [this, bring] { bring(ProgramTree, ProjectTree); });
    connect(sbAddToParam, &QPushButton::clicked, this, [this, bring] { bring(ProjectTree, ProgramTree); });
    PageControl1->addTab(page, "Fiducial points");
}

void TQVX_ProjPropsForm::BuildCoordSysPages() {
    auto* csPage = new QWidget;
    auto* v = new QVBoxLayout(csPage);
    v->setContentsMargins(0, 0, 0, 0);
    // When the constructor throws, CoordSysPage is not assigned and the dialog still opens. Code
    // that uses the page has to test it first, as WriteProjectCoordSystems does.
    try {
        // An open project's page lists its own systems, which OK writes back.
        CoordSysPage = new TQVX_YQVCoordSysForm(1, true, isNew_);
        v->addWidget(CoordSysPage);
        if (props_ && !isNew_) CoordSysPage->MarkProjectSystem(props_->ReadoutCoordSysID);
    } catch (const std::exception& e) {
        // Without the coordinate-system database the page says why.
        v->addWidget(new QLabel(Q(e.what())));
    }
    PageControl1->addTab(csPage, "Coordinate system");

    // The project's older coordinate tables: the systems checked here; beside
    // them the choice of the display system among the checked ones.
    auto* mapPage = new QWidget;
    auto* m = new QHBoxLayout(mapPage);
    ACoordSysTree = Named(new QTreeWidget, "ACoordSysTree");
    ACoordSysTree->setHeaderHidden(true);
    m->addWidget(ACoordSysTree, 1);
    // An open project offers the systems of its own tables; a new one, or one without a database,
    // those of the parameter database.
    TXNV_Database* tables = isNew_ || !props_ || !props_->Database ? param_ : props_->Database;
    try {
        if (tables) MapCoordSys = new TQVX_CoordSysChoiceSmallForm(tables, mapPage);
    } catch (const std::exception& e) {
        // Without the older tables the page says why.
        m->addWidget(new QLabel(Q(e.what())));
    }
    if (MapCoordSys) {
        // The chooser is a window of its own by default; these flags turn it into a plain child
        // that can sit in the layout.
        MapCoordSys->setWindowFlags(Qt::Widget);
        m->addWidget(MapCoordSys, 1);
        // Checking systems in the tree changes what the choice offers.
        connect(ACoordSysTree, &QTreeWidget::itemChanged, this, [this] {
            // Filling the tree emits itemChanged for item after item. The flag holds the filter
            // back during that time, and the constructor runs it once when the tree is complete.
            if (!fillingCoordSysTree_) MapCoordSys->FilterByTree(ACoordSysTree);
        });
    }
    PageControl1->addTab(mapPage, "Map");

    auto* adjustPage = new QWidget;
    auto* a = new QVBoxLayout(adjustPage);
    if (props_) {
        AdjustPage = new TQVX_AdjustPropsForm(*props_);
        // The embedded form's own buttons are hidden because this dialog's OK takes their place:
        // StoreInto calls SaveToProject.
        for (QPushButton* b : AdjustPage->findChildren<QPushButton*>()) b->setVisible(false);
        a->addWidget(AdjustPage);
    }
    PageControl1->addTab(adjustPage, "Adjustment");
}

void TQVX_ProjPropsForm::BuildOtherPages() {
    TimePage = new TQVX_TimeForm;
    PageControl1->addTab(TimePage, "Time");
    // The frame inside a page of its own, which the tabs show and hide; the
    // systems' boxes scroll.
    auto* sats = new QScrollArea;
    sats->setWidgetResizable(true);
    auto* inner = new QWidget;
    auto* sl = new QVBoxLayout(inner);
    SatsPage = new TQVX_SatsForm(inner);
    sl->addWidget(SatsPage);
    sl->addStretch();
    sats->setWidget(inner);
    PageControl1->addTab(sats, "Satellites");

    auto* print = new QWidget;
    auto* pf = new QFormLayout(print);
    cbScale = Named(new QComboBox, "cbScale");
    // None chosen (1, the template's): the print takes the scale that fits
    // the network on a page. A new project starts on it.
    cbScale->addItem("Fit the network to the page", 1);
    // The denominator is stored as the item's data, and both the loading and the saving go by that
    // data, not by the text.
    for (int s : kScales) cbScale->addItem("1:" + QString::number(s), s);
    pf->addRow("Scale", cbScale);
    btnAdvanced = Named(new QPushButton("Printer setup"), "btnAdvanced");
    pf->addRow(btnAdvanced);
    connect(btnAdvanced, &QPushButton::clicked, this, [this] {
        QPrinter printer;
        QPrintDialog dialog(&printer, this);
        dialog.exec();
    });
    PageControl1->addTab(print, "Print");

    auto* geoid = new QWidget;
    auto* gh = new QHBoxLayout(geoid);
    lbGeoid = Named(new QListWidget, "lbGeoid");
    lbGeoid->setSortingEnabled(true);
    GeoidPage = new TQVX_GeoidPropsForm;
    gh->addWidget(lbGeoid, 1);
    gh->addWidget(GeoidPage, 2);
    PageControl1->addTab(geoid, "Geoid");

    auto* report = new QWidget;
    auto* rv = new QVBoxLayout(report);
    rv->addWidget(new QLabel("Reports after import"));
    clbReports = Named(new QListWidget, "clbReports");
    // The six items have to stay in the order of kProjectReportKinds. ScenarioToControls and
    // ControlsToScenario pair item i with kind i, so a new report needs an entry there and a new
    // loop limit in both.
    for (int ui : {337, 519, 345, 238, 234, 514}) {
        auto* item = new QListWidgetItem(Q(GetStr(ui)), clbReports);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    rv->addWidget(clbReports);
    PageControl1->addTab(report, "Report");

    auto* internet = new QWidget;
    auto* inf = new QFormLayout(internet);
    edExStations = RealEdit("edExStations", 0.001, 1e5, 3);
    inf->addRow("For external stations, km", edExStations);
    PageControl1->addTab(internet, "Internet Data");

    // Built and applied on OK, but not shown. The "Map" page shows: its
    // choice is where the project's display system is set.
    for (const char* hidden : {"Adjustment", "Geoid"})
        for (int i = 0; i < PageControl1->count(); ++i)
            if (PageControl1->tabText(i) == hidden) PageControl1->setTabVisible(i, false);
}

void TQVX_ProjPropsForm::FillControls() {
    if (!props_) return;
    // A new project has no scenario to read yet, so each group of controls gets its own defaults.
    // The constructor loads the favorite scenario over them afterwards, if there is one.
    if (isNew_) {
        const QDateTime now = QDateTime::currentDateTime();
        edDate->setText(now.date().toString("yyyy-MM-dd"));
        edTime->setText(now.time().toString("HH:mm:ss"));
        RestoreDefaultBtnClick();
        if (AdjustPage) AdjustPage->SetDefaults();
        SatsPage->LoadDefaults();
        TimePage->SetTimeMode(3);
        dtReferenceEpoch->setDate(kNoEpochDate);
        return;
    }
    edName->setText(Q(props_->ProjectName));
    edPath->setText(Q(WithTrailingSlash(props_->ProjectFolder)));
    // The name and folder of an open project are fixed here, which is why Validate does not look
    // at the folder in that case.
    edName->setReadOnly(true);
    edPath->setReadOnly(true);
    sbOpen->setEnabled(false);
    // The creation date is a day count from 30.12.1899 with the time as its fraction.
    const QDateTime created = QDateTime(QDate(1899, 12, 30), QTime(0, 0))
                                  .addMSecs(static_cast<qint64>(std::llround(props_->CreationDate * 86400000.0)));
    // A stored 2.5, for example, is two and a half days after 30.12.1899 and shows as 1900-01-01
    // and 12:00:00. The fraction was rounded to whole milliseconds above, so that a tiny error
    // does not lose a second.
    edDate->setText(created.date().toString("yyyy-MM-dd"));
    edTime->setText(created.time().toString("HH:mm:ss"));
    meComment->setPlainText(Q(props_->Comment));
    // An epoch of 0 or below means that the project has none, and the edit then goes to its lowest
    // date.
    if (props_->ReferenceEpoch > 0) {
        int y, mo, d;
        DateOfDecimalYear(props_->ReferenceEpoch, y, mo, d);
        dtReferenceEpoch->setDate(QDate(y, mo, d));
    } else {
        dtReferenceEpoch->setDate(kNoEpochDate);
    }
    ScenarioToControls(*props_);
    if (AdjustPage) AdjustPage->LoadFromProject();
}

// Serves the project's own properties as well as a scenario loaded from the list. It overwrites
// the controls without asking, including the creator, agency and user datum on the general page.
void TQVX_ProjPropsForm::ScenarioToControls(const TQVX_Scenario& s) {
    edCoordinator->setText(Q(s.Coordinator));
    edAgency->setText(Q(s.Agency));
    edMaxEpochGap->setValue(std::min<int32_t>(s.MaxEpochGap, 32767));
    edMinRecordsetSize->setValue(s.MinRecordsetSize);
    edMaxRMS->setValue(s.MaxRMS);
    edCutOff->setValue(s.CutOffAngle);
    SetTolerance(cbMaxSiteRMS, edMaxSiteRMS, s.MaxSiteRMS);
    SetTolerance(cbOFileTolerance, edOFileTolerance, s.OFileTolerance);
    cbProcessAfterImport->setChecked(s.ProcessAfterImport);
    cbAdjustAfterImport->setChecked(s.AdjustAfterImport);
    cbRoundGPSTime->setChecked(s.RoundGPSTime);
    cbMergeFiles->setChecked(s.MergeFiles);
    cbSnapToRinexHeader->setChecked(s.SnapToRinexHeader);
    cbMovingBase->setChecked(s.MovingBase);
    // A datum that the box does not offer selects the first item, "none".
    const int datum = cbUserDatum->findData(s.UserDatumID);
    cbUserDatum->setCurrentIndex(datum >= 0 ? datum : 0);
    for (auto [box, edit, value] : {std::tuple{cbVectorLengthMin, edVectorLengthMin, s.MinVectorLength},
                                    std::tuple{cbVectorLengthMax, edVectorLengthMax, s.MaxVectorLength}}) {
        // A limit of 0 or below means "not set" and unticks the box. A stored 25000 m ticks it and
        // shows 25 km.
        box->setChecked(value > 0);
        edit->setValue(value > 0 ? value / 1000 : 0);
        // The edit is enabled or greyed here as well, because the box emits toggled only when its
        // state really changes.
        edit->setEnabled(value > 0);
    }
    rseMaxSpeedStop->setValue(s.MaxSpeedCreateStop);
    rseMaxEpochStop->setValue(std::max<int32_t>(1, s.MaxEpochCreateStop));
    for (int i = 0; i < 6; ++i)
        clbReports->item(i)->setCheckState(s.Reports.test(static_cast<size_t>(kProjectReportKinds[i])) ? Qt::Checked
                                                                                                       : Qt::Unchecked);
    TimePage->SetTimeMode(s.TimeMode);
    // A scenario without satellite records takes the page's defaults, so the page never shows the
    // choice of the scenario loaded before it.
    if (s.Sats && s.Sats->Count() > 0)
        SatsPage->LoadSatellites(*s.Sats);
    else
        SatsPage->LoadDefaults();
    // Scales of 1 and below all select the first item, which fits the network to the page.
    int scale = cbScale->findData(s.PrintScale > 1 ? s.PrintScale : 1);
    if (scale < 0) {
        // A scale of the project's own beyond the list stays as it is.
        cbScale->addItem("1:" + QString::number(s.PrintScale), s.PrintScale);
        // A stored 25000, which the list lacks, is added as "1:25000" and selected, so OK writes
        // the same number back.
        scale = cbScale->count() - 1;
    }
    cbScale->setCurrentIndex(scale);
    edExStations->setValue(std::max(0.001, s.ExStationsRadius));
}

// The reverse of ScenarioToControls. It changes only the passed scenario, whose name and id it
// leaves to the caller, and saves nothing.
void TQVX_ProjPropsForm::ControlsToScenario(TQVX_Scenario& s) const {
    s.Coordinator = S(edCoordinator->text());
    s.Agency = S(edAgency->text());
    s.MaxEpochGap = std::min(edMaxEpochGap->value(), 32767);
    s.MinRecordsetSize = edMinRecordsetSize->value();
    s.MaxRMS = edMaxRMS->value();
    s.CutOffAngle = edCutOff->value();
    // "NONE" (its edit hidden) stores 0.
    s.MaxSiteRMS = cbMaxSiteRMS->currentIndex() > 0 ? edMaxSiteRMS->value() : 0;
    s.OFileTolerance = cbOFileTolerance->currentIndex() > 0 ? edOFileTolerance->value() : 0;
    s.ProcessAfterImport = cbProcessAfterImport->isChecked();
    s.AdjustAfterImport = cbAdjustAfterImport->isChecked();
    s.RoundGPSTime = cbRoundGPSTime->isChecked();
    s.MergeFiles = cbMergeFiles->isChecked();
    s.SnapToRinexHeader = cbSnapToRinexHeader->isChecked();
    s.MovingBase = cbMovingBase->isChecked();
    // Kilometers go back to meters, so 25 becomes 25000. An unticked limit is stored as -1,
    // whatever number its greyed edit still holds.
    s.MinVectorLength = cbVectorLengthMin->isChecked() ? edVectorLengthMin->value() * 1000 : -1;
    s.MaxVectorLength = cbVectorLengthMax->isChecked() ? edVectorLengthMax->value() * 1000 : -1;
    s.MaxSpeedCreateStop = rseMaxSpeedStop->value();
    s.MaxEpochCreateStop = rseMaxEpochStop->value();
    for (int i = 0; i < 6; ++i)
        s.Reports.set(static_cast<size_t>(kProjectReportKinds[i]), clbReports->item(i)->checkState() == Qt::Checked);
    s.TimeMode = TimePage->GetTimeMode();
    // A scenario may come without a satellite array, and the status bytes need one to go into.
    if (!s.Sats) s.Sats = std::make_unique<TQVX_SatArrayNew>();
    s.Sats->LoadFromStatusBytes(SatsPage->Record().Status);
    s.PrintScale = cbScale->currentIndex() >= 0 ? cbScale->currentData().toInt() : 1;
    s.ExStationsRadius = edExStations->value();
    // The user datum of the chosen item; none without one.
    const int datum = cbUserDatum->currentIndex() >= 0 ? cbUserDatum->currentData().toInt() : 0;
    // When SetUserDatum reports failure, the id is reset to 0, so the scenario does not keep a
    // datum that could not be set.
    if (!s.SetUserDatum(datum)) s.UserDatumID = 0;
}

// Resets part of the scenario only. The creator, agency, user datum, auto stop limits, print
// scale, time mode and satellites stay as they are; FillControls sets some of these separately for
// a new project.
void TQVX_ProjPropsForm::RestoreDefaultBtnClick() {
    edMaxEpochGap->setValue(300);
    edMinRecordsetSize->setValue(1);
    edMaxRMS->setValue(5);
    edCutOff->setValue(15);
    // "NONE" stays as chosen; the edits take the default.
    edMaxSiteRMS->setValue(5);
    edOFileTolerance->setValue(5);
    cbProcessAfterImport->setChecked(false);
    cbRoundGPSTime->setChecked(true);
    cbMergeFiles->setChecked(false);
    cbAdjustAfterImport->setChecked(false);
    for (int i = 0; i < clbReports->count(); ++i) clbReports->item(i)->setCheckState(Qt::Unchecked);
    edExStations->setValue(50);
    cbVectorLengthMin->setChecked(false);
    edVectorLengthMin->setValue(0);
    cbVectorLengthMax->setChecked(false);
    edVectorLengthMax->setValue(300);
    // The boxes emit no toggled when they are already unticked, so the edits are greyed
    // explicitly. The 300 km of the upper limit waits there as a suggestion and is not stored
    // until its box is ticked.
    edVectorLengthMin->setEnabled(false);
    edVectorLengthMax->setEnabled(false);
    cbMovingBase->setChecked(false);
    if (cbMaxSiteRMS->currentIndex() < 0) SetTolerance(cbMaxSiteRMS, edMaxSiteRMS, 5);
    if (cbOFileTolerance->currentIndex() < 0) SetTolerance(cbOFileTolerance, edOFileTolerance, 5);
}

// Runs only for the user's own choice; SetTolerance does the same work when a value is loaded. An
// index of 0 or -1 hides the edit, which ControlsToScenario stores as 0.
void TQVX_ProjPropsForm::ToleranceChange(QComboBox* box, QDoubleSpinBox* edit) {
    if (box->currentIndex() <= 0) {
        edit->setVisible(false);
        return;
    }
    edit->setVisible(true);
    QString t = box->currentText().trimmed();
    // The conversion to a number expects a point, so an item shown as "2,50" is turned back into
    // "2.50" first.
    t.replace(QLocale().decimalPoint(), ".");
    edit->setValue(t.toDouble());
    edit->setFocus();
}

// Reads the scenarios again and selects the one with the given id. An id of 0, or one that is no
// longer in the table, leaves nothing selected. The other controls are not touched.
void TQVX_ProjPropsForm::FillScenarioList(int32_t selectId) {
    cbScenario->clear();
    if (param_) {
        try {
            auto rs = param_->OpenRecordset("SELECT * FROM [Scenario]");
            for (; !rs->Eof(); rs->MoveNext()) cbScenario->addItem(Q(rs->GetString("Name")), rs->GetInteger("ScenarioID"));
        } catch (const std::exception&) {
        }
    }
    cbScenario->setCurrentIndex(selectId ? cbScenario->findData(selectId) : -1);
    // The buttons are set here too, because the index signal stays silent when the box was empty
    // and stays empty.
    const bool selected = cbScenario->currentIndex() >= 0;
    sbDeleteScenario->setEnabled(selected);
    sbFavorite->setEnabled(selected);
}

void TQVX_ProjPropsForm::cbScenarioChange() {
    if (!param_ || cbScenario->currentIndex() < 0) return;
    TQVX_Scenario s(param_);
    s.ParamDatabase = param_;
    // The scenario is read from the database at each choice, so changes made in the controls but
    // not saved are replaced.
    s.Load(cbScenario->currentData().toInt());
    // The user datum box keeps its own choice when it is what changed.
    const int datum = cbUserDatum->currentIndex();
    ScenarioToControls(s);
    // When the datum box started the call, the datum just picked would be lost to the scenario's
    // own, so it is put back. A choice in the scenario box, or the constructor's call, takes the
    // datum from the scenario.
    if (sender() == cbUserDatum) cbUserDatum->setCurrentIndex(datum);
}

// Saves the present controls under the given name at once, independent of the dialog's OK. Cancel
// and an empty name both end it without a change.
void TQVX_ProjPropsForm::sbSaveScenarioClick() {
    if (!param_) return;
    const auto name = AskText(GetStr(567), GetStr(566));
    if (!name || name->empty()) return;
    TQVX_Scenario s(param_);
    s.ParamDatabase = param_;
    ControlsToScenario(s);
    s.Name = *name;
    s.Save();
    dao::Variant id;
    // The list selects by id, and only the name is at hand, so the id is looked up after the save.
    // If no row is found the list ends with nothing selected.
    param_->QueryValueBound("SELECT ScenarioID FROM [Scenario] WHERE Name = ?", {*name}, 0, id);
    FillScenarioList(id.IsNull() ? 0 : static_cast<int32_t>(id.AsInt64()));
}

void TQVX_ProjPropsForm::sbDeleteScenarioClick() {
    if (!param_ || cbScenario->currentIndex() < 0) return;
    const std::string name = S(cbScenario->currentText());
    if (!Confirm(FormatText(GetStr(686), name))) return;
    TQVX_Scenario s(param_);
    s.ScenarioID = cbScenario->currentData().toInt();
    s.Delete();
    // Refilling the list loads no scenario, so the controls keep the values of the deleted one.
    FillScenarioList();
}

void TQVX_ProjPropsForm::sbFavoriteClick() {
    if (cbScenario->currentIndex() < 0 || !ProcessParams()) return;
    // The favorite is saved at once and stays when the dialog is cancelled. The constructor
    // selects it for the next new project.
    ProcessParams()->FavoriteScenarioID = cbScenario->currentData().toInt();
    ProcessParams()->Save();
}

void TQVX_ProjPropsForm::FillCoordSysTree() {
    fillingCoordSysTree_ = true;
    // Clears the flag on each way out, including the early return without a parameter database and
    // an exception. A flag left set would keep the display system choice from ever following the
    // check marks again.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{fillingCoordSysTree_};
    ACoordSysTree->clear();
    auto* root = new QTreeWidgetItem(ACoordSysTree, {Q(GetStr(327))});
    // With auto-tristate, the root and the categories take their check state from the leaves and
    // pass a click down to them. Their own state therefore says nothing that the leaves do not.
    root->setFlags(root->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
    if (!param_) return;
    std::set<int32_t> inProject;
    if (!isNew_ && props_ && props_->Database) {
        try {
            auto rs = props_->Database->OpenRecordset("SELECT ID FROM [CoordSys]");
            // These ids only decide the check marks. If the project's table cannot be read, the
            // set stays as far as it got and the tree is still filled.
            for (; !rs->Eof(); rs->MoveNext()) inProject.insert(rs->GetInteger("ID"));
        } catch (const std::exception&) {
        }
    }
    const std::string sql =
        "SELECT CS.*, PC.CatName FROM ([CoordSys] CS INNER JOIN [ProjCat] PC ON CS.CatID = PC.CatID) "
        "WHERE CS.Visible = TRUE ORDER BY CS.CatID, CS.ID";
    try {
        auto rs = param_->OpenRecordset(sql);
        QTreeWidgetItem* category = nullptr;
        int32_t categoryId = -1;
        for (; !rs->Eof(); rs->MoveNext()) {
            const int32_t cat = rs->GetInteger("CatID");
            // A new category node begins when the id differs from the row before. This relies on
            // the query's order by CatID; without it a category would appear once for each run of
            // its rows.
            if (!category || cat != categoryId) {
                category = new QTreeWidgetItem(root, {Q(rs->GetString("CatName"))});
                category->setData(0, kIdRole, cat);
                category->setFlags(category->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
                categoryId = cat;
            }
            const int32_t id = rs->GetInteger("ID");
            auto* item = new QTreeWidgetItem(category, {Q(rs->GetString("Name"))});
            item->setData(0, kIdRole, id);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, inProject.count(id) || id == 118 ? Qt::Checked : Qt::Unchecked);
        }
    } catch (const std::exception& e) {
        MessageBoxFmt("%s\\n%s", {ExceptionWide::GetMessage(e), sql}, MsgDlgType::Error, {MsgDlgBtn::OK});
    }
    root->setExpanded(true);
}

// Walks root, category and system, and takes only the leaves, since the ids on the category nodes
// belong to another table. A tree without a root gives an empty list.
std::vector<int32_t> TQVX_ProjPropsForm::CheckedCoordSysIds() const {
    std::vector<int32_t> ids;
    QTreeWidgetItem* root = ACoordSysTree->topLevelItem(0);
    if (!root) return ids;
    for (int c = 0; c < root->childCount(); ++c)
        for (int i = 0; i < root->child(c)->childCount(); ++i) {
            QTreeWidgetItem* item = root->child(c)->child(i);
            if (item->checkState(0) == Qt::Checked) ids.push_back(item->data(0, kIdRole).toInt());
        }
    return ids;
}

void TQVX_ProjPropsForm::FillGeoidList() {
    lbGeoid->clear();
    lbGeoid->addItem(Q("(" + GetStr(396) + ")"));
    lbGeoid->addItem("EGM96");
    std::error_code ec;
    const std::string geodata = GetGeoDataDir();
    // The iterator takes an error code, so a missing folder does not throw but gives an empty
    // loop, and the two fixed items remain.
    for (const auto& e : fs::directory_iterator(geodata, ec)) {
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::toupper);
        // The extension was raised to capitals above, so "area.grd" and "area.GRD" both count, and
        // both are listed as "area".
        if (ext == ".GRD") lbGeoid->addItem(Q(e.path().stem().string()));
    }
    if (param_) {
        try {
            auto rs = param_->OpenRecordset("SELECT * FROM [LocalGeoidHeader] ORDER BY GeoidName");
            for (; !rs->Eof(); rs->MoveNext()) lbGeoid->addItem(Q(rs->GetString("GeoidName")));
        } catch (const std::exception&) {
        }
    }
    // "(None)" sorts first by its bracket.
    lbGeoid->setCurrentRow(0);
    if (!isNew_ && props_ && !props_->GeoidName.empty()) {
        // This kind of match ignores case, so a stored "egm96" finds "EGM96".
        const auto found = lbGeoid->findItems(Q(props_->GeoidName), Qt::MatchFixedString);
        if (!found.isEmpty()) lbGeoid->setCurrentItem(found.front());
    }
}

// The result ends in a slash unless the edit is empty, so a name can be appended directly.
std::string TQVX_ProjPropsForm::Folder() const { return WithTrailingSlash(S(edPath->text().trimmed())); }

// Gives 0 for "no epoch", the same value the project stores for it, so accept can compare the two
// directly.
double TQVX_ProjPropsForm::ChosenReferenceEpoch() const {
    const QDate d = dtReferenceEpoch->date();
    if (d <= kNoEpochDate) return 0;
    return DecimalYearOf(d.year(), d.month(), d.day());
}

bool TQVX_ProjPropsForm::Validate() {
    if (edName->text().trimmed().isEmpty()) {
        MessageBoxFmt("%s", {GetStr(58)}, MsgDlgType::Warning, {MsgDlgBtn::OK});
        return false;
    }
    // Only a new project needs its folder checked. It has to exist already, because accept creates
    // no more than the project's own folder inside it.
    if (!isNew_) return true;
    if (edPath->text().trimmed().isEmpty()) {
        MessageBoxFmt("%s", {GetStr(59)}, MsgDlgType::Warning, {MsgDlgBtn::OK});
        return false;
    }
    std::error_code ec;
    if (!fs::is_directory(S(edPath->text().trimmed()), ec)) {
        MessageBoxFmt(GetStr(99), {S(edPath->text().trimmed())}, MsgDlgType::Warning, {MsgDlgBtn::OK});
        return false;
    }
    return true;
}

// The base class closes the dialog, and each failed check returns before that call, so the user
// comes back to the controls as they were.
void TQVX_ProjPropsForm::accept() {
    if (!Validate()) return;
    if (isNew_) {
        const std::string name = S(edName->text().trimmed());
        // The name is the file's own: no folder parts in it.
        if (name.find('/') != std::string::npos || name == "." || name == "..") {
            MessageBoxFmt("%s", {GetStr(58)}, MsgDlgType::Warning, {MsgDlgBtn::OK});
            return;
        }
        // Each project lives in a folder of its own inside the chosen one, so
        // that the files it writes beside itself (import log, reports, logo,
        // KML) never mix with another project's; a folder that already bears
        // the project's name is that folder.
        const std::string own = fs::path(Folder()).parent_path().filename().string() == name ? Folder() : Folder() + name + "/";
        // With the folder "/data/" and the name "north" the file is "/data/north/north.wqa".
        // Choosing "/data/north/" gives the same file, not a second "north" inside the first.
        const std::string file = own + name + ".wqa";
        std::error_code ec;
        // The existing folder is tested first, so only a missing one is created. One level is
        // enough, since Validate has made sure of the folder above it.
        if (!fs::is_directory(own, ec) && !fs::create_directory(own, ec)) {
            MessageBoxFmt("The project folder \"%s\" cannot be made: %s", {own, ec.message()}, MsgDlgType::Warning,
                          {MsgDlgBtn::OK});
            return;
        }
        if (fs::exists(file, ec) &&
            MessageBoxFmt(GetStr(100), {file}, MsgDlgType::Confirmation, {MsgDlgBtn::Yes, MsgDlgBtn::No}) != mrYes)
            return;
        // ProjectFileName is set only after the file has been written, so a failed attempt does
        // not leave the name of a file that was not made.
        if (!WriteProjectFile(file)) return;
        ProjectFileName = file;
    } else if (props_ && std::abs(ChosenReferenceEpoch() - props_->ReferenceEpoch) > 1e-9) {
        // The network results belong to the old epoch: they go only when the user agrees.
        epochChangeConfirmed_ = Confirm(
            "The reference epoch has changed. The network adjustment results (edges, loops, nodes and site "
            "ellipses) will be deleted. Continue?");
        // The answer is kept in a flag because the work follows later: StoreInto changes the epoch
        // of an open project and deletes its results only when the flag is set.
        if (!epochChangeConfirmed_) return;
    }
    TQVX_MLang_Form::accept();
}

void TQVX_ProjPropsForm::StoreInto(TQVX_ProjectProperties& p) {
    if (isNew_) {
        // Name and folder come with the file the project was opened from.
        p.CreationDate = QDateTime(QDate(1899, 12, 30), QTime(0, 0)).msecsTo(QDateTime::currentDateTime()) / 86400000.0;
    }
    p.Comment = S(meComment->toPlainText());
    // The old datum has to be read before ControlsToScenario overwrites it, for the comparison
    // below.
    const int32_t oldDatum = p.UserDatumID;
    ControlsToScenario(p);
    // The display system of the "Map" page's choice; it carries the user
    // datum that the exports convert to.
    const int32_t display = MapCoordSys && MapCoordSys->CoordSysID() > 0 ? MapCoordSys->CoordSysID() : p.DisplayCoordSysID;
    // The display system is also set again when only the user datum changed, because it carries
    // that datum. With neither changed, the call is skipped.
    if (p.UserDatumID != oldDatum || display != p.DisplayCoordSysID) p.SetDisplayCoordSys(display);
    // The geoid: none for the first item, else the chosen name.
    const QListWidgetItem* g = lbGeoid->currentItem();
    const std::string geoid = g && lbGeoid->row(g) > 0 ? S(g->text()) : std::string();
    // The geoid is set only when another one was chosen, so an OK without a change does not set it
    // again.
    if (geoid != p.GeoidName) p.SetGeoid(geoid);
    if (isNew_) {
        p.SetReferenceEpoch(0);
    } else if (epochChangeConfirmed_) {
        p.SetReferenceEpoch(ChosenReferenceEpoch());
        if (p.Database) DeleteNetworkResults(*p.Database);
    }
    if (AdjustPage) AdjustPage->SaveToProject();
    if (TQVX_Params* params = ProcessParams()) {
        // The display system is also remembered in the program's parameters, outside the project.
        params->CoordSysID = p.DisplayCoordSysID;
        // The next new project starts in the folder this one's folder is in.
        if (isNew_) params->DefaultProjPath = Folder();
        params->Save();
    }
}

void TQVX_ProjPropsForm::StoreReferencePoints(TXNV_Database& project) {
    // An open project's tree already works on the project's database, so only the points collected
    // for a new project have to be copied.
    if (!isNew_ || !ProjectTree) return;
    FiducialList stored = LoadStorePoints(project);
    for (const auto& point : ProjectTree->Points()) {
        // Each copy made joins the list, so the calls that follow see it beside the points the
        // project held from the start. A null result means that there is nothing to add.
        auto copy = CopyReferencePoint(&project, *point, stored, false);
        if (copy) stored.push_back(std::move(copy));
    }
}

// Has to run after StoreInto and StoreReferencePoints: the id list is built from the display
// system in the properties and from the reference points in the project's table. Run earlier, it
// would miss the systems that a new project's points use.
void TQVX_ProjPropsForm::WriteProjectCoordSystems(TXNV_Database& project) {
    if (CoordSysPage) CoordSysPage->WriteProjectCoordSys();
    if (!param_) return;
    // Without properties the display system falls back to 118, the same start value the
    // constructor uses.
    const int32_t display = props_ ? props_->DisplayCoordSysID : 118;
    CopyProjectCoordTables(*param_, project, ProjectCoordSysIdList(project, param_, display, CheckedCoordSysIds()));
}

}  // namespace qvx
