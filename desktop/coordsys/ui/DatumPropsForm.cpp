/*
 * Moves a datum between the database, an owned TQVX_Datum and a set of text edits, and wraps that
 * in an editor over the Datum table. Moving to a row makes DatumQueryAfterScroll load that datum
 * into the embedded frame; Add new and Apply changes take it back through GetDatum, which reads
 * the edits into the same object. Table edits go straight to the database, so the handlers that
 * change it finish with LocateDatum, which refreshes the grid, picks a row and reloads the frame.
 */
#include "DatumPropsForm.h"

#include "EllipsoidPropsForm.h"
#include "LegacyFormSupport.h"

#include "coordsys/AngleInput.h"
#include "coordsys/legacy/LegacyDefinitions.h"
#include "coordsys/legacy/LegacyTableEdits.h"
#include "coordsys/legacy/LegacyTables.h"

#include "core/ProgramDatabase.h"
#include "core/GeoRoutines.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace qvx {

using namespace legacyforms;

namespace {

// Arc-seconds in one radian, 180 * 3600 / pi. TQVX_Datum holds rotations in radians while the
// edits show arc-seconds: 0.000001 rad appears as 0.206265.
constexpr double kSecPerRad = 206264.80624709636;

// Spaces are dropped before parsing, so "1 234.5" reads as 1234.5. Text that does not parse counts
// as 0, without a message.
double EditValue(const QLineEdit* e) {
    QString t = e->text();
    t.remove(' ');
    double v = 0;
    return TryStrToFloatAnySep(S(t), v) ? v : 0;
}

}  // namespace

// --- datum-parameters frame ----------------------------------------------------------------

TQVX_DatumForm::TQVX_DatumForm(TXNV_Database* database, bool embedded, QWidget* parent)
    : TQVX_MLang_Form(parent, false), db_(database), datum_(std::make_unique<TQVX_Datum>(database)) {
    setObjectName("QVX_DatumForm");
    setWindowTitle("Localization parameters");
    // Qt::Widget clears the window type, so the form is laid out inside its parent instead of
    // opening as a window of its own.
    if (embedded) setWindowFlags(Qt::Widget);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(embedded ? 0 : 4, embedded ? 0 : 8, embedded ? 0 : 4, embedded ? 0 : 4);
    TopPanel = Named(new QFrame, "TopPanel");
    auto* g = new QGridLayout(TopPanel);
    int row = 0;
    // Adds one row of label, edit and unit. The member pointer comes in by reference, so each call
    // also sets that member; row is shared, so after seven calls the ellipsoid line lands in row
    // 7.
    const auto edit = [&](const char* label, QLineEdit*& e, const char* name, const char* unit) {
        g->addWidget(new QLabel(label), row, 0);
        g->addWidget(e = Named(new QLineEdit, name), row, 1);
        g->addWidget(new QLabel(unit), row, 2);
        ++row;
    };
    edit("Shift X", edShiftX, "edShiftX", "m");
    edit("Shift Y", edShiftY, "edShiftY", "m");
    edit("Shift Z", edShiftZ, "edShiftZ", "m");
    edit("Rotate X", edRotateX, "edRotateX", "''");
    edit("Rotate Y", edRotateY, "edRotateY", "''");
    edit("Rotate Z", edRotateZ, "edRotateZ", "''");
    edit("Scale adjust", edScaleAdjust, "edScaleAdjust", "ppm");
    g->addWidget(lbEllipsoid = Named(new QLabel("Ellipsoid"), "lbEllipsoid"), row, 0);
    g->addWidget(cbEllipsoid = Named(new QComboBox, "cbEllipsoid"), row, 1);
    g->addWidget(btnEllipsoidProps = Named(new QPushButton("..."), "btnEllipsoidProps"), row, 2);
    btnEllipsoidProps->setFixedWidth(28);
    outer->addWidget(TopPanel);
    ButtonPanel = Named(new QFrame, "ButtonPanel");
    auto* bl = new QHBoxLayout(ButtonPanel);
    bl->addStretch();
    bl->addWidget(btnClose = Named(new QPushButton("Close"), "btnClose"));
    bl->addStretch();
    outer->addWidget(ButtonPanel);
    connect(btnClose, &QPushButton::clicked, this, [this] { accept(); });
    connect(btnEllipsoidProps, &QPushButton::clicked, this, [this] { btnEllipsoidPropsClick(); });
    FormCreated();
    FillEllipsoids();
    // Qt keeps the children of a disabled panel disabled, so in the stand-alone view the
    // setEnabled calls in ShowDatum and SetParametersEnabled cannot open the edits.
    if (embedded) {
        ButtonPanel->hide();
        setMinimumHeight(245);
    } else {
        // The stand-alone view only shows the parameters.
        TopPanel->setEnabled(false);
    }
}

// Defaulted here because the header only declares TQVX_Datum, and unique_ptr needs the complete
// type to delete it.
TQVX_DatumForm::~TQVX_DatumForm() = default;

// Each item carries its EllipsoidID as data, so a choice is known by key and not by list position.
// The list is cleared before the database check and stays empty without a database.
void TQVX_DatumForm::FillEllipsoids() {
    // The refill moves the current item; with signals blocked this does not look like a choice by
    // the user.
    const QSignalBlocker block(cbEllipsoid);
    cbEllipsoid->clear();
    if (!db_) return;
    auto rs = db_->OpenRecordset("SELECT * FROM [Ellipsoid]");
    for (; !rs->Eof(); rs->MoveNext()) cbEllipsoid->addItem(Q(rs->GetString("Ellipsoid")), rs->GetInteger("EllipsoidID"));
    SelectData(cbEllipsoid, datum_->Ellipsoid.ID);
}

// Without a database the owned datum is left as it is and merely shown again.
void TQVX_DatumForm::LoadDatum(int datumId) {
    if (db_) datum_->Load(datumId);
    ShowDatum();
}

// Writes the owned datum into the edits. The rounding done here is what GetDatum later reads back:
// a shift of 12.34567 m appears as 12.3457 and would be stored as that.
void TQVX_DatumForm::ShowDatum() {
    const TQVX_Datum& d = *datum_;
    edRotateX->setText(Q(FormatFloatPattern("0.000000", d.RotationRad[0] * kSecPerRad)));
    edRotateY->setText(Q(FormatFloatPattern("0.000000", d.RotationRad[1] * kSecPerRad)));
    edRotateZ->setText(Q(FormatFloatPattern("0.000000", d.RotationRad[2] * kSecPerRad)));
    edShiftX->setText(Q(FormatFloatPattern("0.0000", d.Shift[0])));
    edShiftY->setText(Q(FormatFloatPattern("0.0000", d.Shift[1])));
    edShiftZ->setText(Q(FormatFloatPattern("0.0000", d.Shift[2])));
    edScaleAdjust->setText(Q(FormatFloatPattern("0.000000", d.ScalePpm())));
    SelectData(cbEllipsoid, d.Ellipsoid.ID);
    // Set on each call in both directions, since the datum shown before may have differed in
    // NonEarth.
    for (QWidget* w : std::initializer_list<QWidget*>{lbEllipsoid, cbEllipsoid, btnEllipsoidProps}) w->setEnabled(!d.NonEarth);
}

// Changes the owned object in place, so members without an edit keep their values from the last
// load. Rotations are passed in arc-seconds as typed, with no division by kSecPerRad. The next
// LoadDatum loads into the same object, so callers should use the reference at once.
TQVX_Datum& TQVX_DatumForm::GetDatum() {
    TQVX_Datum& d = *datum_;
    d.SetRotations(EditValue(edRotateX), EditValue(edRotateY), EditValue(edRotateZ));
    d.Shift = {EditValue(edShiftX), EditValue(edShiftY), EditValue(edShiftZ)};
    d.SetScalePpm(EditValue(edScaleAdjust));
    d.Ellipsoid.ID = DataOf(cbEllipsoid);
    return d;
}

void TQVX_DatumForm::SetParametersEnabled(bool enabled) {
    for (QLineEdit* e : {edShiftX, edShiftY, edShiftZ, edRotateX, edRotateY, edRotateZ, edScaleAdjust}) e->setEnabled(enabled);
}

// The ellipsoid table may change while the editor is open, so the list is read again afterwards.
// FillEllipsoids selects the ellipsoid held by the owned datum; the last SelectData brings back
// the choice made in the list, which may not have been applied yet.
void TQVX_DatumForm::btnEllipsoidPropsClick() {
    const int id = DataOf(cbEllipsoid);
    {
        TQVX_EllipsoidPropsForm props(db_, this);
        props.LocateEllipsoid(id);
        props.exec();
    }
    FillEllipsoids();
    SelectData(cbEllipsoid, id);
}

// --- datum list editor -------------------------------------------------------------------

TQVX_DatumPropsForm::TQVX_DatumPropsForm(TXNV_Database* paramDatabase, QWidget* parent)
    : TQVX_MLang_Form(parent), param_(paramDatabase) {
    setObjectName("QVX_DatumPropsForm");
    setWindowTitle("Datum properties");
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    DatumQuery = new TRecordsetGridModel(this);
    DatumDBGrid = Named(new TTntDBGrid(this), "DatumDBGrid");
    DatumDBGrid->KeyFieldName = "DatumID";
    DatumDBGrid->GridReadOnly = true;
    DatumDBGrid->setToolTip("Add system to list");
    left->addWidget(DatumDBGrid, 1);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(Named(new QLabel("Name"), "lbName"));
    nameRow->addWidget(edName = Named(new QLineEdit, "edName"), 1);
    left->addLayout(nameRow);
    top->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    DatumFrame = new TQVX_DatumForm(paramDatabase, true, this);
    right->addWidget(DatumFrame);
    auto* rowButtons = new QHBoxLayout;
    rowButtons->addWidget(btnAdd = Named(new QPushButton("Add new"), "btnAdd"));
    rowButtons->addWidget(btnDelete = Named(new QPushButton("Delete"), "btnDelete"));
    rowButtons->addWidget(btnApply = Named(new QPushButton("Apply changes"), "btnApply"));
    right->addLayout(rowButtons);
    right->addStretch();
    top->addLayout(right);
    outer->addLayout(top, 1);
    auto* buttonPanel = new QHBoxLayout;
    buttonPanel->addStretch();
    buttonPanel->addWidget(btnClose = Named(new QPushButton("Close"), "btnClose"));
    buttonPanel->addStretch();
    outer->addLayout(buttonPanel);

    pmGrid = Named(new QMenu(this), "pmGrid");
    miSelectAll = pmGrid->addAction("Select all");
    miDeselectAll = pmGrid->addAction("Deselect all");
    miInvertSelection = pmGrid->addAction("Invert selection");
    miAddprogram = pmGrid->addAction("Add to list");
    miSelectAll->setObjectName("miSelectAll");
    miDeselectAll->setObjectName("miDeselectAll");
    miInvertSelection->setObjectName("miInvertSelection");
    miAddprogram->setObjectName("miAddprogram");
    // The numbers are cast to VisibleChange in SetAllVisible, so they must stay in step with that
    // enum.
    connect(miSelectAll, &QAction::triggered, this, [this] { SetAllVisible(0); });
    connect(miDeselectAll, &QAction::triggered, this, [this] { SetAllVisible(1); });
    connect(miInvertSelection, &QAction::triggered, this, [this] { SetAllVisible(2); });
    connect(miAddprogram, &QAction::triggered, this, [this] { miAddprogramClick(); });
    // The three selection entries act on the Visible flags and appear only when the current cell
    // is in that column; "Add to list" is offered in any column. The view column is first mapped
    // to a field, as the grid shows only some of the table's fields.
    DatumDBGrid->OnContextMenu = [this](TCustomVantorDBGrid*) {
        const int field = DatumQuery->FieldOfColumn(DatumDBGrid->currentIndex().column());
        const bool visibleColumn = field >= 0 && DatumQuery->Field(field).FieldName == "Visible";
        for (QAction* a : {miSelectAll, miDeselectAll, miInvertSelection}) a->setVisible(visibleColumn);
        pmGrid->popup(QCursor::pos());
    };
    connect(DatumDBGrid, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& i) { DatumDBGridDblClick(i.column()); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { accept(); });
    // The data set comes before the connection below: Qt gives a view a new selection model along
    // with a new model, and a connection made earlier would stay with the old one.
    DatumDBGrid->SetDataSet(DatumQuery);
    connect(DatumDBGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { DatumQueryAfterScroll(); });
    FormCreated();
    resize(760, 480);
    // Comes last because it ends in DatumQueryAfterScroll, which needs the name edit, the frame
    // and the buttons to exist.
    Reopen(0);
}

// Grid and model are both children that the base destructor deletes; detaching them while both
// exist keeps the grid from holding a deleted model.
TQVX_DatumPropsForm::~TQVX_DatumPropsForm() { DatumDBGrid->SetDataSet(nullptr); }

// The sort order and the name column both follow the interface language. Without a database
// nothing is opened and the grid stays empty.
void TQVX_DatumPropsForm::Reopen(int datumId) {
    if (!param_) return;
    const bool russian = RussianInterface();
    DatumQuery->Open(
        *param_, russian ? "SELECT * FROM [Datum] ORDER BY DatumNameRus" : "SELECT * FROM [Datum] ORDER BY DatumName", "DatumID");
    ShowOnly(*DatumQuery,
             {{russian ? "DatumNameRus" : "DatumName", "Datum"}, {"Visible", "Visible"}, {"UserDefined", "UserDefined"}});
    // These flags are not typed into cells: Visible is switched by a double click or the menu,
    // through the table edits.
    for (const char* f : {"Visible", "UserDefined"})
        if (TGridField* g = DatumQuery->FindField(f)) g->ReadOnly = true;
    DatumQuery->FieldsChanged();
    DatumDBGrid->setColumnWidth(0, 200);
    LocateDatum(datumId);
}

// Refreshes the rows from the database, then moves to the given key. An unknown key falls back to
// the first row, which is how a deletion ends by passing 0.
void TQVX_DatumPropsForm::LocateDatum(int datumId) {
    // Taken before the refresh so that the scroll position can be restored. Row 0 needs no
    // restoring, and rowAt gives -1 when the grid has no rows.
    const int top = DatumDBGrid->rowAt(0);
    DatumQuery->Refresh();
    const int r = DatumQuery->RecordOfKey(datumId);
    if (top > 0) DatumDBGrid->scrollTo(DatumQuery->index(top, 0), QAbstractItemView::PositionAtTop);
    if (r >= 0)
        DatumDBGrid->MoveToRecord(r);
    else if (DatumQuery->RecordCount() > 0)
        DatumDBGrid->MoveToRecord(0);
    // Called directly because currentRowChanged is not emitted when the current row stays the
    // same, as after applying changes, and the frame must still reload.
    DatumQueryAfterScroll();
}

// Gives 0 when there is no current row. Delete, apply and double click also test CurrentRecord(),
// so a record whose key is 0 is not mistaken for a missing one.
int TQVX_DatumPropsForm::CurrentID() const {
    const int r = DatumDBGrid->CurrentRecord();
    return r < 0 ? 0 : DatumQuery->KeyAt(r);
}

// Brings the name, the frame and the buttons in line with the current row. With no row the texts
// stay as they were and both buttons are disabled.
void TQVX_DatumPropsForm::DatumQueryAfterScroll() {
    const int r = DatumDBGrid->CurrentRecord();
    bool user = false;
    int id = 0;
    if (r >= 0) {
        const auto value = [&](const char* f) { return DatumQuery->Value(r, DatumQuery->FieldIndex(f)); };
        edName->setText(Q(value(RussianInterface() ? "DatumNameRus" : "DatumName").AsString()));
        user = value("UserDefined").AsBool();
        id = DatumQuery->KeyAt(r);
        DatumFrame->LoadDatum(id);
    }
    // Only user-defined rows can be deleted or changed. The parameters of other datums remain
    // editable, so they can serve as starting values for "Add new".
    btnDelete->setEnabled(user);
    btnApply->setEnabled(user);
    // The parameters of datum 5004 are fixed.
    DatumFrame->SetParametersEnabled(id != 5004);
}

// Only a double click in the Visible column has an effect: it flips the flag in the database, and
// LocateDatum then shows the result on the same row.
void TQVX_DatumPropsForm::DatumDBGridDblClick(int column) {
    const int field = DatumQuery->FieldOfColumn(column);
    if (field < 0 || DatumQuery->Field(field).FieldName != "Visible") return;
    const int id = CurrentID();
    if (id == 0 && DatumDBGrid->CurrentRecord() < 0) return;
    ToggleVisible(*param_, "Datum", id);
    LocateDatum(id);
}

void TQVX_DatumPropsForm::SetAllVisible(int change) {
    const int id = CurrentID();
    SetAllDatumsVisible(*param_, static_cast<VisibleChange>(change));
    LocateDatum(id);
}

// Builds the new datum from whatever the frame shows, including edits not applied to the current
// row. An empty name does nothing; a duplicate leaves the edits in place for another try.
void TQVX_DatumPropsForm::btnAddClick() {
    const std::string name = S(edName->text().trimmed());
    if (name.empty()) return;
    const LegacyEditOutcome o = AddUserDatum(*param_, DatumFrame->GetDatum(), name);
    if (o.Result == LegacyEditResult::Duplicate) {
        MessageBoxFmt(GetStr(354), {name}, MsgDlgType::Warning, {MsgDlgBtn::OK});
        return;
    }
    LocateDatum(o.ID);
}

void TQVX_DatumPropsForm::btnDeleteClick() {
    const int id = CurrentID();
    if (DatumDBGrid->CurrentRecord() < 0) return;
    const std::string name = S(edName->text());
    if (MessageBoxFmt(GetStr(355), {name}, MsgDlgType::Confirmation, {MsgDlgBtn::Yes, MsgDlgBtn::No}) != mrYes) return;
    const LegacyEditOutcome o = DeleteUserDatum(*param_, id);
    // A datum still used by coordinate systems is reported with their names, and the grid keeps
    // its row.
    if (o.Result == LegacyEditResult::InUse) {
        MessageBoxFmt("The datum \"%s\" is used by the coordinate systems %s", {name, JoinNames(o.Users)}, MsgDlgType::Warning,
                      {MsgDlgBtn::OK});
        return;
    }
    LocateDatum(0);
}

// Passes the parameters and the ellipsoid; the name edit is not read here. LocateDatum then loads
// the stored values back into the frame.
void TQVX_DatumPropsForm::btnApplyClick() {
    const int id = CurrentID();
    if (DatumDBGrid->CurrentRecord() < 0) return;
    UpdateUserDatum(*param_, id, DatumFrame->GetDatum());
    LocateDatum(id);
}

// Works on the geographic system that belongs to the datum, not on the datum's own ID. Having no
// current row, no such system, or no positive result from the search all lead to the same warning.
void TQVX_DatumPropsForm::miAddprogramClick() {
    const int id = CurrentID();
    const int system = DatumDBGrid->CurrentRecord() < 0 ? 0 : GeographicSystemOfDatum(*param_, id);
    if (system == 0) {
        MessageBoxFmt("No supported Coordinate System", {}, MsgDlgType::Warning, {MsgDlgBtn::OK});
        return;
    }
    if (FindCoordSysByDatum(system, *param_, false, {}) > 0)
        MessageBoxFmt("Done", {}, MsgDlgType::Information, {MsgDlgBtn::OK});
    else
        MessageBoxFmt("No supported Coordinate System", {}, MsgDlgType::Warning, {MsgDlgBtn::OK});
}

}  // namespace qvx
