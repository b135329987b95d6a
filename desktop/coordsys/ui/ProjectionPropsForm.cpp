/*
 * Runs a dialog that browses and edits the coordinate systems kept in the legacy database tables.
 * Control runs in a cascade: picking a category reloads the systems beside it, and picking a
 * system fills the parameter fields below. Programmatic moves mute the row-change handlers through
 * a shared flag and then run the next stage themselves, so each stage loads once per move. Edits
 * go the other way: the fields are gathered into one value record, the table routines write it,
 * and the lists are reopened with the affected row selected again. Closing with the Close button
 * also copies the user's systems into the open project.
 */
#include "ProjectionPropsForm.h"
#include "utils/Text.h"

#include "DatumPropsForm.h"
#include "LegacyFormSupport.h"

#include "coordsys/AngleInput.h"
#include "coordsys/legacy/LegacyDefinitions.h"
#include "coordsys/legacy/LegacyTableEdits.h"
#include "coordsys/legacy/LegacyTables.h"
#include "coordsys/legacy/UserProjection.h"

#include "core/ProgramDatabase.h"
#include "core/GeoRoutines.h"
#include "core/MessageDialog.h"
#include "core/Params.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace qvx {

using namespace legacyforms;

namespace {

// Spaces are dropped before parsing, so "500 000" reads as 500000. Empty or unreadable text counts
// as 0, which means callers cannot tell a bad entry from a typed zero.
double EditValue(const QLineEdit* e) {
    QString t = e->text();
    t.remove(' ');
    double v = 0;
    return TryStrToFloatAnySep(S(t), v) ? v : 0;
}

// One unit entry: the code kept as the system's UnitID, and the number of the string that GetStr
// returns for its caption.
struct UnitItem {
    int code, text;
};
// The order here is the order in the combo box, but codes are not positions: after 13 they jump,
// so code 30 sits at index 14. Selection therefore has to go by the item data.
constexpr UnitItem kUnits[] = {{0, 308}, {1, 309},  {2, 310},  {3, 311},  {4, 312},  {5, 313},  {6, 314},  {7, 222}, {8, 315},
                               {9, 316}, {10, 317}, {11, 318}, {12, 322}, {13, 323}, {30, 319}, {31, 320}, {32, 321}};

}  // namespace

// The order matters: the widgets exist before the menu and commands are wired, the combo boxes are
// filled before a system is shown, and the categories are opened last because that sets off the
// whole loading cascade.
TQVX_ProjectionPropsForm::TQVX_ProjectionPropsForm(TXNV_Database* database, QWidget* parent)
    : TQVX_MLang_Form(parent), db_(database) {
    setObjectName("QVX_ProjectionPropsForm");
    setWindowTitle("Projection properties");
    auto* outer = new QVBoxLayout(this);
    auto* grids = new QHBoxLayout;
    CatQuery = new TRecordsetGridModel(this);
    ProjectionQuery = new TRecordsetGridModel(this);
    CatDBGrid = Named(new TTntDBGrid(this), "CatDBGrid");
    CatDBGrid->KeyFieldName = "CatID";
    CatDBGrid->GridReadOnly = true;
    ProjectionDBGrid = Named(new TTntDBGrid(this), "ProjectionDBGrid");
    ProjectionDBGrid->KeyFieldName = "ID";
    ProjectionDBGrid->GridReadOnly = true;
    ProjectionDBGrid->setToolTip("Add system to list");
    grids->addWidget(CatDBGrid, 1);
    grids->addWidget(ProjectionDBGrid, 1);
    outer->addLayout(grids, 1);

    outer->addLayout(BuildParameters());

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnAdd = Named(new QPushButton("Add"), "btnAdd"));
    buttons->addWidget(btnDelete = Named(new QPushButton("Delete"), "btnDelete"));
    buttons->addWidget(btnApply = Named(new QPushButton("Apply changes"), "btnApply"));
    buttons->addStretch();
    buttons->addWidget(btnClose = Named(new QPushButton("Close"), "btnClose"));
    outer->addLayout(buttons);

    BuildGridMenu();
    ConnectCommands();

    // The code travels as item data, which is what SelectData and DataOf work with when a system
    // is shown or read back.
    for (const UnitItem& u : kUnits) {
        QString text = Q(GetStr(u.text));
        if (u.code == 11) text = text.toLower();
        cbUnit->addItem(text, u.code);
    }
    if (db_) {
        const bool russian = RussianInterface();
        // OpenSystems filters the systems by the same twelve type ids. Change both lists together,
        // or the grid may offer a system whose projection has no entry in this combo box.
        auto rs = db_->OpenRecordset("SELECT * FROM [ProjType] WHERE ((ProjTypeID) In (1,7,8,10,19,20,21,22,23,24,29,30))");
        for (; !rs->Eof(); rs->MoveNext())
            cbProjection->addItem(Q(rs->GetString(russian ? "ProjTypeNameRus" : "ProjTypeName")), rs->GetInteger("ProjTypeID"));
    }
    FillDatums();
    CatDBGrid->SetDataSet(CatQuery);
    ProjectionDBGrid->SetDataSet(ProjectionQuery);
    // Connected only after SetDataSet, because a Qt view gets a new selection model when its model
    // is set, and a connection to the earlier one would no longer report row changes.
    connect(CatDBGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { CategoryAfterScroll(); });
    connect(ProjectionDBGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { SystemAfterScroll(); });
    FormCreated();
    resize(860, 640);
    // Without process parameters the form falls back to degrees, minutes and seconds.
    SetDecimalDegrees(ProcessParams() && ProcessParams()->DecimalDegrees);
    // Zero asks for no particular category; when no record has that key, LocateCategory takes the
    // first one.
    OpenCategories(0);
}

// Lays out the fields on a four-column grid, label and editor twice per row. The decimal origin
// row and the degrees panel both get a place here; SetDecimalDegrees decides which of them is
// seen.
QGridLayout* TQVX_ProjectionPropsForm::BuildParameters() {
    auto* params = new QGridLayout;
    int row = 0;
    params->addWidget(new QLabel("Name"), row, 0);
    params->addWidget(edName = Named(new QLineEdit, "edName"), row, 1, 1, 3);
    ++row;
    params->addWidget(new QLabel("Projection"), row, 0);
    params->addWidget(cbProjection = Named(new QComboBox, "cbProjection"), row, 1);
    params->addWidget(new QLabel("Datum"), row, 2);
    auto* datumRow = new QHBoxLayout;
    datumRow->addWidget(cbDatum = Named(new QComboBox, "cbDatum"), 1);
    datumRow->addWidget(btnDatumProps = Named(new QPushButton("..."), "btnDatumProps"));
    btnDatumProps->setFixedWidth(28);
    params->addLayout(datumRow, row, 3);
    ++row;
    params->addWidget(lbUnit = Named(new QLabel("Units"), "lbUnit"), row, 0);
    params->addWidget(cbUnit = Named(new QComboBox, "cbUnit"), row, 1);
    ++row;
    params->addWidget(lbLat0 = Named(new QLabel("Original latitude"), "lbLat0"), row, 0);
    params->addWidget(edLat0 = Named(new QLineEdit, "edLat0"), row, 1);
    params->addWidget(lbL0 = Named(new QLabel("Original longitude"), "lbL0"), row, 2);
    params->addWidget(edL0 = Named(new QLineEdit, "edL0"), row, 3);
    ++row;
    BuildDegMinSecPanel();
    params->addWidget(DegMinSecPanel, row, 0, 1, 4);
    ++row;
    // The pointers are taken by reference because the lambda creates the widgets and stores them
    // in the form's members. A null second caption leaves the right half of the row empty and the
    // second pair of pointers untouched.
    const auto pair = [&](QLabel*& l1, const char* t1, QLineEdit*& e1, const char* n1, QLabel*& l2, const char* t2,
                          QLineEdit*& e2, const char* n2) {
        params->addWidget(l1 = new QLabel(t1), row, 0);
        params->addWidget(e1 = Named(new QLineEdit, n1), row, 1);
        if (t2) {
            params->addWidget(l2 = new QLabel(t2), row, 2);
            params->addWidget(e2 = Named(new QLineEdit, n2), row, 3);
        }
        ++row;
    };
    // Placeholders for the Range row, which has no second field; the reference parameters still
    // need variables to bind to.
    QLabel* none = nullptr;
    QLineEdit* noEdit = nullptr;
    pair(lbScaleFactor, "Scale factor", edScaleFactor, "edScaleFactor", lbAzimuth, "Azimuth", edAzimuth, "edAzimuth");
    pair(lbFalseEasting, "False easting", edFalseEasting, "edFalseEasting", lbFalseNorthing, "False northing", edFalseNorthing,
         "edFalseNorthing");
    pair(lbStandPar1, "Standard parallel 1", edStandPar1, "edStandPar1", lbStandPar2, "Standard parallel 2", edStandPar2,
         "edStandPar2");
    pair(lbRange, "Range", edRange, "edRange", none, nullptr, noEdit, nullptr);
    return params;
}

// Builds the sexagesimal form of the origin. The spin boxes hold magnitudes only, and the N/S and
// E/W buttons carry the sign.
void TQVX_ProjectionPropsForm::BuildDegMinSecPanel() {
    DegMinSecPanel = Named(new QFrame, "DegMinSecPanel");
    auto* dms = new QGridLayout(DegMinSecPanel);
    dms->setContentsMargins(0, 0, 0, 0);
    const auto spins = [&](int r, QSpinBox*& d, const char* dn, QSpinBox*& m, const char* mn, QDoubleSpinBox*& s, const char* sn,
                           int maxDeg) {
        dms->addWidget(d = Named(new QSpinBox, dn), r, 0);
        d->setRange(0, maxDeg);
        dms->addWidget(new QLabel("\xC2\xB0"), r, 1);
        dms->addWidget(m = Named(new QSpinBox, mn), r, 2);
        m->setRange(0, 59);
        dms->addWidget(new QLabel("'"), r, 3);
        dms->addWidget(s = Named(new QDoubleSpinBox, sn), r, 4);
        // The C locale keeps the decimal separator a point whatever the system settings are.
        s->setLocale(QLocale::c());
        s->setDecimals(6);
        // With six decimals this is the largest value below 60, so a full minute cannot be entered
        // as seconds.
        s->setRange(0, 59.999999);
        dms->addWidget(new QLabel("''"), r, 5);
    };
    dms->addWidget(new QLabel("Original latitude"), 0, 0, 1, 6);
    spins(1, edLatDegree, "edLatDegree", edLatMin, "edLatMin", edLatSec, "edLatSec", 90);
    auto* ns = new QHBoxLayout;
    ns->addWidget(rbN = Named(new QRadioButton("N"), "rbN"));
    ns->addWidget(rbS = Named(new QRadioButton("S"), "rbS"));
    dms->addLayout(ns, 1, 6);
    dms->addWidget(new QLabel("Original longitude"), 2, 0, 1, 6);
    spins(3, edLongDegree, "edLongDegree", edLongMin, "edLongMin", edLongSec, "edLongSec", 180);
    auto* ew = new QHBoxLayout;
    ew->addWidget(rbE = Named(new QRadioButton("E"), "rbE"));
    ew->addWidget(rbW = Named(new QRadioButton("W"), "rbW"));
    dms->addLayout(ew, 3, 6);
    // All four radio buttons share one parent, and Qt makes such siblings mutually exclusive by
    // default. Without separate groups, choosing E would clear N.
    auto* nsGroup = new QButtonGroup(this);
    nsGroup->addButton(rbN);
    nsGroup->addButton(rbS);
    auto* ewGroup = new QButtonGroup(this);
    ewGroup->addButton(rbE);
    ewGroup->addButton(rbW);
}

void TQVX_ProjectionPropsForm::BuildGridMenu() {
    pmGrid = Named(new QMenu(this), "pmGrid");
    miSelectAll = pmGrid->addAction("Select all");
    miDeselectAll = pmGrid->addAction("Deselect all");
    miInvertSelection = pmGrid->addAction("Invert selection");
    miAddCategory = pmGrid->addAction("Add category");
    miAddToList = pmGrid->addAction("Add to list");
    // The grid is looked up when the action fires, not when it is connected, so the one set of
    // actions serves both grids.
    connect(miSelectAll, &QAction::triggered, this, [this] { SetVisible(menuOnCategories_, 0); });
    connect(miDeselectAll, &QAction::triggered, this, [this] { SetVisible(menuOnCategories_, 1); });
    connect(miInvertSelection, &QAction::triggered, this, [this] { SetVisible(menuOnCategories_, 2); });
    connect(miAddCategory, &QAction::triggered, this, [this] {
        const std::string name = AskCategoryName ? AskCategoryName() : std::string();
        if (!name.empty()) AddCategory(name);
    });
    connect(miAddToList, &QAction::triggered, this, [this] { miAddToListClick(); });
    // The default prompt. A cancelled dialog returns an empty string, which the Add category
    // action treats as nothing to do. It is a replaceable member, so a caller can supply the name
    // without a dialog.
    AskCategoryName = [this] {
        bool ok = false;
        const QString t = QInputDialog::getText(this, Q(GetStr(555)), Q(GetStr(556)), QLineEdit::Normal, {}, &ok);
        return ok ? S(t) : std::string();
    };
    // Prepares the shared menu for the grid it was opened on: the three selection actions appear
    // only when the current cell is in the Visible column, adding a category only on the left
    // grid, and adding to the list only on the right.
    const auto menu = [this](bool categories, TRecordsetGridModel* model, TTntDBGrid* grid) {
        menuOnCategories_ = categories;
        const int field = model->FieldOfColumn(grid->currentIndex().column());
        // The index is tested first, so Field is not asked for a column that maps to no field.
        const bool visibleColumn = field >= 0 && model->Field(field).FieldName == "Visible";
        for (QAction* a : {miSelectAll, miDeselectAll, miInvertSelection}) a->setVisible(visibleColumn);
        miAddCategory->setVisible(categories);
        miAddToList->setVisible(!categories);
        // popup returns at once and the action fires later, which is why the grid choice is kept
        // in a member and not in a local variable.
        pmGrid->popup(QCursor::pos());
    };
    // The handlers outlive this method, so each captures its own copy of the lambda.
    CatDBGrid->OnContextMenu = [this, menu](TCustomVantorDBGrid*) { menu(true, CatQuery, CatDBGrid); };
    ProjectionDBGrid->OnContextMenu = [this, menu](TCustomVantorDBGrid*) { menu(false, ProjectionQuery, ProjectionDBGrid); };
}

void TQVX_ProjectionPropsForm::ConnectCommands() {
    connect(CatDBGrid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) { GridDblClick(true, i.column()); });
    connect(ProjectionDBGrid, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& i) { GridDblClick(false, i.column()); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
    connect(btnDatumProps, &QPushButton::clicked, this, [this] { btnDatumPropsClick(); });
    // The activated signal comes from a user's choice only. Selecting an entry in code does not
    // raise it, so ShowProjection calls EnableParameters itself.
    connect(cbProjection, &QComboBox::activated, this, [this] { EnableParameters(DataOf(cbProjection)); });
}
// Detaches the grids while they and their models both still exist; as children of the form they
// are deleted later, by the base destructors.
TQVX_ProjectionPropsForm::~TQVX_ProjectionPropsForm() {
    CatDBGrid->SetDataSet(nullptr);
    ProjectionDBGrid->SetDataSet(nullptr);
}

// Refills the list and puts the earlier choice back by datum id, since positions can shift when
// datums are added or removed. Without a database the list is left empty.
void TQVX_ProjectionPropsForm::FillDatums() {
    const QSignalBlocker block(cbDatum);
    // Has to be read before clear, which drops the selection along with the items.
    const int current = DataOf(cbDatum);
    cbDatum->clear();
    if (!db_) return;
    const bool russian = RussianInterface();
    auto rs = db_->OpenRecordset("SELECT * FROM [Datum]");
    for (; !rs->Eof(); rs->MoveNext())
        cbDatum->addItem(Q(rs->GetString(russian ? "DatumNameRus" : "DatumName")), rs->GetInteger("DatumID"));
    SelectData(cbDatum, current);
}

// Swaps the two forms of the origin fields. ReadOrigin follows the same flag, so the visible form
// is the one that gets read. Nothing is converted here: a value typed in one form does not reach
// the other.
void TQVX_ProjectionPropsForm::SetDecimalDegrees(bool on) {
    decimalDegrees_ = on;
    for (QWidget* w : std::initializer_list<QWidget*>{edL0, edLat0, lbL0, lbLat0}) w->setVisible(on);
    DegMinSecPanel->setVisible(!on);
}

// Reloads the categories and selects the given one, which in turn reloads the systems and the
// parameters.
void TQVX_ProjectionPropsForm::OpenCategories(int catId) {
    if (!db_) return;
    const bool russian = RussianInterface();
    // Opening the query can move the current row. The flag keeps those moves from loading systems
    // for a half-filled grid; LocateCategory does it once at the end.
    filling_ = true;
    CatQuery->Open(*db_, std::string("SELECT * FROM [ProjCat]\n") + (russian ? "ORDER BY CatNameRus" : "ORDER BY CatName"),
                   "CatID");
    ShowOnly(*CatQuery,
             {{russian ? "CatNameRus" : "CatName", GetStr(329)}, {"Visible", "Visible"}, {"UserDefined", "UserDefined"}});
    CatQuery->FieldsChanged();
    CatDBGrid->setColumnWidth(0, 220);
    filling_ = false;
    LocateCategory(catId);
}

// Selects the category with this key, or the first record when the key is not found. An empty
// table leaves nothing to move to, yet the systems are still refreshed.
void TQVX_ProjectionPropsForm::LocateCategory(int catId) {
    const int r = CatQuery->RecordOfKey(catId);
    filling_ = true;
    if (r >= 0)
        CatDBGrid->MoveToRecord(r);
    else if (CatQuery->RecordCount() > 0)
        CatDBGrid->MoveToRecord(0);
    filling_ = false;
    // Called directly because the handler was muted during the move, and because no signal comes
    // at all if the row was already current.
    CategoryAfterScroll();
}

// Returns -1 when no row is current, whereas CurrentSystem returns 0 in that case. Callers test
// for different values, so the two must not be made alike without changing them.
int TQVX_ProjectionPropsForm::CurrentCategory() const {
    const int r = CatDBGrid->CurrentRecord();
    return r < 0 ? -1 : CatQuery->KeyAt(r);
}

int TQVX_ProjectionPropsForm::CurrentSystem() const {
    const int r = ProjectionDBGrid->CurrentRecord();
    return r < 0 ? 0 : ProjectionQuery->KeyAt(r);
}

// Reached both from the grid's row change and from LocateCategory; only a change made while the
// lists are not being filled goes on to load systems.
void TQVX_ProjectionPropsForm::CategoryAfterScroll() {
    if (filling_) return;
    OpenSystems(0);
}

// Loads the systems of the current category and selects the given one, so the category must
// already be in place. An id of 0 normally ends on the first system.
void TQVX_ProjectionPropsForm::OpenSystems(int coordSysId) {
    if (!db_) return;
    const bool russian = RussianInterface();
    // With no current category this is -1, and the query still runs, so the grid is reopened
    // instead of keeping the previous category's systems.
    const int cat = CurrentCategory();
    filling_ = true;
    ProjectionQuery->Open(*db_,
                          "SELECT * FROM [CoordSys] WHERE (((ProjectionID) In (1,7,8,10,19,20,21,22,23,24,29,30)) AND "
                          "CatID = " +
                              std::to_string(cat) + ")\nORDER BY CatID, ID",
                          "ID");
    ShowOnly(*ProjectionQuery,
             {{russian ? "NameRus" : "Name", GetStr(327)}, {"Visible", "Visible"}, {"UserDefined", "UserDefined"}});
    ProjectionQuery->FieldsChanged();
    ProjectionDBGrid->setColumnWidth(0, 220);
    filling_ = false;
    LocateSystem(coordSysId);
}

// Searches only the systems now loaded. An id from another category is not found and the first row
// is taken, so open the right category beforehand.
void TQVX_ProjectionPropsForm::LocateSystem(int coordSysId) {
    const int r = ProjectionQuery->RecordOfKey(coordSysId);
    filling_ = true;
    if (r >= 0)
        ProjectionDBGrid->MoveToRecord(r);
    else if (ProjectionQuery->RecordCount() > 0)
        ProjectionDBGrid->MoveToRecord(0);
    filling_ = false;
    SystemAfterScroll();
}

void TQVX_ProjectionPropsForm::SystemAfterScroll() {
    if (filling_) return;
    ShowProjection(CurrentSystem());
}

// Adding depends on the category and changing on the system: a new system needs a user-defined
// category, while Apply and Delete need a user-defined system. With no current row the flag counts
// as false.
void TQVX_ProjectionPropsForm::UpdateButtons() {
    const int r = CatDBGrid->CurrentRecord();
    const bool userCat = r >= 0 && CatQuery->Value(r, CatQuery->FieldIndex("UserDefined")).AsBool();
    const int s = ProjectionDBGrid->CurrentRecord();
    const bool userSys = s >= 0 && ProjectionQuery->Value(s, ProjectionQuery->FieldIndex("UserDefined")).AsBool();
    btnAdd->setEnabled(CatQuery->RecordCount() > 0 && userCat);
    btnApply->setEnabled(userSys);
    btnDelete->setEnabled(userSys);
}

// Fills both forms of the origin whichever is visible, so SetDecimalDegrees can switch without
// reloading. With an id of 0 or no database, the fields show the values of a freshly constructed
// TQVX_CoordSys.
void TQVX_ProjectionPropsForm::ShowProjection(int coordSysId) {
    TQVX_CoordSys cs(db_);
    if (db_ && coordSysId > 0) cs.Load(coordSysId);
    edName->setText(Q(cs.DisplayName()));
    edL0->setText(Q(FormatFloatPattern("0.0000000", cs.L0)));
    edLat0->setText(Q(FormatFloatPattern("0.0000000", cs.LAT0)));
    (cs.LAT0 >= 0 ? rbN : rbS)->setChecked(true);
    (cs.L0 >= 0 ? rbE : rbW)->setChecked(true);
    // Splits the magnitude only, as the radio buttons already hold the sign. For -0.5 the boxes
    // show 0, 30 and 0 with S checked; a signed degree box could not express that, since minus
    // zero degrees is just 0.
    const auto toSpins = [](double value, QSpinBox* d, QSpinBox* m, QDoubleSpinBox* s) {
        int dd = 0, mm = 0;
        double ss = 0;
        DegToDMS(std::fabs(value), 6, dd, mm, ss);
        d->setValue(dd);
        m->setValue(mm);
        s->setValue(ss);
    };
    toSpins(cs.LAT0, edLatDegree, edLatMin, edLatSec);
    toSpins(cs.L0, edLongDegree, edLongMin, edLongSec);
    edScaleFactor->setText(Q(FormatFloatPattern("0.0000000", cs.ScaleFactor)));
    edFalseEasting->setText(Q(FormatFloatPattern("0.###", cs.FalseEasting)));
    edFalseNorthing->setText(Q(FormatFloatPattern("0.###", cs.FalseNorthing)));
    edStandPar1->setText(Q(FormatFloatPattern("0.0000000", cs.StandardParallelOne)));
    edStandPar2->setText(Q(FormatFloatPattern("0.0000000", cs.StandardParallelTwo)));
    edAzimuth->setText(Q(FormatFloatPattern("0.0000000", cs.Azimuth)));
    edRange->setText(Q(FormatFloatPattern("0.000000", cs.Range)));
    SelectData(cbDatum, cs.RegionID);
    SelectData(cbUnit, cs.UnitID);
    SelectData(cbProjection, cs.ProjectionID);
    UpdateButtons();
    // Runs after the unit has been selected, because for projection type 1 it replaces that unit.
    EnableParameters(cs.ProjectionID);
}

// Enables the fields that the projection type uses. This is more than appearance: ReadValues(true)
// takes the disabled line edits it reads as 0, so the enabled state decides what a new system
// stores.
void TQVX_ProjectionPropsForm::EnableParameters(int t) {
    const ProjectionParamUse u = ProjectionParamsOfType(t);
    const auto enable = [](bool on, std::initializer_list<QWidget*> ws) {
        for (QWidget* w : ws) w->setEnabled(on);
    };
    enable(u.OriginLongitude, {edL0, lbL0, edLongDegree, edLongMin, edLongSec, rbE, rbW});
    enable(u.OriginLatitude, {edLat0, lbLat0, edLatDegree, edLatMin, edLatSec, rbN, rbS});
    enable(u.ScaleFactor, {edScaleFactor, lbScaleFactor});
    enable(u.FalseOffsets, {edFalseEasting, lbFalseEasting, edFalseNorthing, lbFalseNorthing});
    enable(u.StandardParallels, {edStandPar1, lbStandPar1, edStandPar2, lbStandPar2});
    enable(u.Azimuth, {edAzimuth, lbAzimuth});
    enable(u.Range, {edRange, lbRange});
    cbUnit->setEnabled(t != 1);
    lbUnit->setEnabled(t != 1);
    // Type 1 is tied to unit 13 and the combo box is locked on it. Moving on to another type
    // unlocks the box but leaves 13 selected until the user picks something else.
    if (t == 1) SelectData(cbUnit, 13);
}

// Returns the origin as signed decimal degrees from whichever form is visible, south and west
// being negative.
void TQVX_ProjectionPropsForm::ReadOrigin(double& lat, double& lon, bool onlyEnabled) const {
    if (decimalDegrees_) {
        lat = onlyEnabled && !edLat0->isEnabled() ? 0 : EditValue(edLat0);
        lon = onlyEnabled && !edL0->isEnabled() ? 0 : EditValue(edL0);
        return;
    }
    // The divisors are floating point on purpose: minutes are an int, and 30 / 60 would give 0.
    // For example 33, 30 and 36 give 33 + 0.5 + 0.01 = 33.51, which becomes -33.51 when S is
    // checked.
    lat = edLatDegree->value() + edLatMin->value() / 60.0 + edLatSec->value() / 3600.0;
    lon = edLongDegree->value() + edLongMin->value() / 60.0 + edLongSec->value() / 3600.0;
    if (rbS->isChecked()) lat = -lat;
    if (rbW->isChecked()) lon = -lon;
}

// Gathers the fields into one record for the table routines. Adding passes true, so leftovers in
// disabled line edits are not stored; applying passes false and writes their text back as it
// stands.
RLegacySystemValues TQVX_ProjectionPropsForm::ReadValues(bool onlyEnabled) const {
    RLegacySystemValues v;
    v.Name = S(edName->text().trimmed());
    ReadOrigin(v.LAT0, v.L0, onlyEnabled);
    // Numbers are parsed from the text in the boxes, so they carry only the decimals shown or
    // typed there.
    const auto value = [onlyEnabled](const QLineEdit* e) { return onlyEnabled && !e->isEnabled() ? 0.0 : EditValue(e); };
    v.ScaleFactor = value(edScaleFactor);
    v.FalseEasting = value(edFalseEasting);
    v.FalseNorthing = value(edFalseNorthing);
    v.StandardParallelOne = value(edStandPar1);
    v.StandardParallelTwo = value(edStandPar2);
    v.Azimuth = value(edAzimuth);
    v.Range = value(edRange);
    v.RegionID = DataOf(cbDatum);
    v.UnitID = DataOf(cbUnit);
    v.ProjectionID = DataOf(cbProjection);
    return v;
}

// Creates a system in the current category from the fields. A blank name ends it without a
// message, as ReadValues has already trimmed the text.
void TQVX_ProjectionPropsForm::btnAddClick() {
    const RLegacySystemValues v = ReadValues(true);
    if (v.Name.empty()) return;
    const int cat = CurrentCategory();
    const LegacyEditOutcome o = AddUserCoordSys(*db_, cat, v);
    // Nothing is reopened in this case, so the entered values stay in the fields and only the name
    // has to be changed.
    if (o.Result == LegacyEditResult::Duplicate) {
        MessageBoxFmt(GetStr(405), {v.Name}, MsgDlgType::Warning, {MsgDlgBtn::OK});
        return;
    }
    if (!o) return;
    // Reopening the categories lands on the first system, so the new one has to be located
    // afterwards by its returned id.
    OpenCategories(cat);
    LocateSystem(o.ID);
}

// Writes the fields over the current system, then reloads the list with the same id so that grid
// and fields show what the table now holds.
void TQVX_ProjectionPropsForm::btnApplyClick() {
    const int id = CurrentSystem();
    if (id == 0) return;
    UpdateUserCoordSys(*db_, id, ReadValues(false));
    OpenSystems(id);
}

// Asks for confirmation first; any answer but Yes leaves the table alone. The deleted id is gone
// after that, so the list is reopened on its default row.
void TQVX_ProjectionPropsForm::btnDeleteClick() {
    const int s = ProjectionDBGrid->CurrentRecord();
    if (s < 0) return;
    const std::string name = ProjectionQuery->Value(s, ProjectionQuery->FieldIndex("Name")).AsString();
    if (MessageBoxFmt(GetStr(434), {name}, MsgDlgType::Confirmation, {MsgDlgBtn::Yes, MsgDlgBtn::No}) != mrYes) return;
    DeleteUserCoordSys(*db_, CurrentSystem());
    OpenSystems(0);
}

// On success the new category becomes the current one. A duplicate gets a message with the trimmed
// name, and any other failure leaves the lists as they are.
void TQVX_ProjectionPropsForm::AddCategory(const std::string& name) {
    const LegacyEditOutcome o = AddUserCategory(*db_, name);
    if (o.Result == LegacyEditResult::Duplicate) {
        MessageBoxFmt(GetStr(557), {text::Trim(name)}, MsgDlgType::Information, {MsgDlgBtn::OK});
        return;
    }
    if (o) OpenCategories(o.ID);
}

// Changes the Visible flag in bulk: for all categories from the left grid, but only for the
// systems of the current category from the right. The number is cast straight to VisibleChange, so
// the menu's 0, 1 and 2 must match the values of that enum.
void TQVX_ProjectionPropsForm::SetVisible(bool categoryGrid, int change) {
    const int cat = CurrentCategory(), sys = CurrentSystem();
    // Selection and scroll positions are taken now because reopening the queries resets both.
    const int catTop = CatDBGrid->rowAt(0), sysTop = ProjectionDBGrid->rowAt(0);
    if (categoryGrid)
        SetAllCategoriesVisible(*db_, static_cast<VisibleChange>(change));
    else
        SetCategorySystemsVisible(*db_, cat, static_cast<VisibleChange>(change));
    OpenCategories(cat);
    // rowAt gives -1 for an empty grid, and a top row of 0 needs no scrolling, so only larger
    // values are restored.
    if (catTop > 0) CatDBGrid->scrollTo(CatQuery->index(catTop, 0), QAbstractItemView::PositionAtTop);
    OpenSystems(sys);
    if (sysTop > 0) ProjectionDBGrid->scrollTo(ProjectionQuery->index(sysTop, 0), QAbstractItemView::PositionAtTop);
}

// A double click toggles the flag only in the Visible column and is ignored elsewhere. The press
// has already made the clicked row current, so the current ids are those of that row.
void TQVX_ProjectionPropsForm::GridDblClick(bool categoryGrid, int column) {
    TRecordsetGridModel* model = categoryGrid ? CatQuery : ProjectionQuery;
    const int field = model->FieldOfColumn(column);
    if (field < 0 || model->Field(field).FieldName != "Visible") return;
    const int cat = CurrentCategory(), sys = CurrentSystem();
    if (categoryGrid)
        ToggleVisible(*db_, "ProjCat", cat);
    else
        ToggleVisible(*db_, "CoordSys", sys);
    OpenCategories(cat);
    // OpenCategories has just selected the default system, so the list is opened again to return
    // to the toggled one.
    OpenSystems(sys);
}

// An id of 0 means no system is selected; it skips the search and gives the same warning as a
// search that finds nothing.
void TQVX_ProjectionPropsForm::miAddToListClick() {
    const int id = CurrentSystem();
    if (id > 0 && FindCoordSysByDatum(id, *db_, false, {}) > 0)
        MessageBoxFmt("Done", {}, MsgDlgType::Information, {MsgDlgBtn::OK});
    else
        MessageBoxFmt("No supported Coordinate System", {}, MsgDlgType::Warning, {MsgDlgBtn::OK});
}

void TQVX_ProjectionPropsForm::btnDatumPropsClick() {
    const int id = DataOf(cbDatum);
    {
        // The inner block destroys the datum dialog before the datum list is read again.
        TQVX_DatumPropsForm props(db_, this);
        props.LocateDatum(id);
        props.exec();
    }
    FillDatums();
    SelectData(cbDatum, id);
}

// Copies the user systems when a project is open, showing one message for each error returned.
// Errors do not keep the form open.
void TQVX_ProjectionPropsForm::btnCloseClick() {
    // The callback is tested before the call because calling an empty std::function throws. The
    // copy needs both the project and the form's own database.
    if (TXNV_Database* project = OpenProjectDatabase ? OpenProjectDatabase() : nullptr; project && db_) {
        for (const std::string& e : CopyUserSystemsToProject(*db_, *project))
            MessageBoxFmt("%s", {e}, MsgDlgType::Error, {MsgDlgBtn::OK});
    }
    accept();
}

}  // namespace qvx
