/*
 * Edits the Ellipsoid table through a grid and three text edits that follow its current row.
 * Moving to a row fills the edits and decides which buttons work; adding and applying read them
 * back through ReadValues and hand them to the table edits. Those write to the database, not to
 * the grid's model, so each successful change ends in Reopen, which runs the query again and
 * selects a row. LocateEllipsoid only searches the rows already read.
 */
#include "EllipsoidPropsForm.h"

#include "LegacyFormSupport.h"

#include "coordsys/AngleInput.h"
#include "coordsys/legacy/LegacyTableEdits.h"

#include "core/ProgramDatabase.h"
#include "core/GeoRoutines.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qvx {

using namespace legacyforms;

TQVX_EllipsoidPropsForm::TQVX_EllipsoidPropsForm(TXNV_Database* paramDatabase, QWidget* parent)
    : TQVX_MLang_Form(parent), param_(paramDatabase) {
    setObjectName("QVX_EllipsoidPropsForm");
    setWindowTitle("Ellipsoid properties");
    auto* outer = new QVBoxLayout(this);
    EllipsoidQuery = new TRecordsetGridModel(this);
    EllipsoidDBGrid = Named(new TTntDBGrid(this), "EllipsoidDBGrid");
    EllipsoidDBGrid->KeyFieldName = "EllipsoidID";
    EllipsoidDBGrid->GridReadOnly = true;
    outer->addWidget(EllipsoidDBGrid, 1);
    auto* edits = new QGridLayout;
    edits->addWidget(Named(new QLabel("Name"), "lbName"), 0, 0);
    edits->addWidget(edName = Named(new QLineEdit, "edName"), 0, 1, 1, 3);
    edits->addWidget(Named(new QLabel("SphA"), "lbSphA"), 1, 0);
    edits->addWidget(edSphA = Named(new QLineEdit, "edSphA"), 1, 1);
    edits->addWidget(Named(new QLabel("Sph F"), "lbSphF"), 1, 2);
    edits->addWidget(edSphF = Named(new QLineEdit, "edSphF"), 1, 3);
    outer->addLayout(edits);
    auto* rowButtons = new QHBoxLayout;
    rowButtons->addWidget(btnAdd = Named(new QPushButton("Add new"), "btnAdd"));
    rowButtons->addWidget(btnDelete = Named(new QPushButton("Delete"), "btnDelete"));
    rowButtons->addWidget(btnApply = Named(new QPushButton("Apply changes"), "btnApply"));
    outer->addLayout(rowButtons);
    auto* buttonPanel = new QHBoxLayout;
    buttonPanel->addStretch();
    buttonPanel->addWidget(btnClose = Named(new QPushButton("Close"), "btnClose"));
    buttonPanel->addStretch();
    outer->addLayout(buttonPanel);

    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { accept(); });
    // Must precede the connection, which needs the selection model that Qt creates when the view
    // gets its model.
    EllipsoidDBGrid->SetDataSet(EllipsoidQuery);
    connect(EllipsoidDBGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { EllipsoidQueryAfterScroll(); });
    FormCreated();
    resize(460, 420);
    // Selects the first row unless an ellipsoid has key 0; a caller that wants another row calls
    // LocateEllipsoid before exec, as the datum frame does.
    Reopen(0);
}

// Detaches the model while both objects still exist, since the base destructor deletes them as
// children of the form.
TQVX_EllipsoidPropsForm::~TQVX_EllipsoidPropsForm() { EllipsoidDBGrid->SetDataSet(nullptr); }

// Runs the query again, so it serves both the first opening and the reload after a change. Does
// nothing without a database.
void TQVX_EllipsoidPropsForm::Reopen(int id) {
    if (!param_) return;
    EllipsoidQuery->Open(*param_, "SELECT * FROM [Ellipsoid] ORDER BY Ellipsoid", "EllipsoidID");
    ShowOnly(*EllipsoidQuery, {{"Ellipsoid", "Ellipsoid"}, {"SphA", "SphA"}, {"SphF", "Sph F"}, {"UserDefined", "UserDefined"}});
    if (TGridField* f = EllipsoidQuery->FindField("SphA")) f->DisplayFormat = "0.000";
    EllipsoidQuery->FieldsChanged();
    EllipsoidDBGrid->setColumnWidth(0, 200);
    LocateEllipsoid(id);
}

void TQVX_EllipsoidPropsForm::LocateEllipsoid(int id) {
    const int r = EllipsoidQuery->RecordOfKey(id);
    if (r >= 0)
        EllipsoidDBGrid->MoveToRecord(r);
    else if (EllipsoidQuery->RecordCount() > 0)
        EllipsoidDBGrid->MoveToRecord(0);
    // Needed when the current row does not change, because the selection model then sends no
    // signal and the edits would keep their old text.
    EllipsoidQueryAfterScroll();
}

// 0 means that there is no current row; deleting and applying stop on it.
int TQVX_EllipsoidPropsForm::CurrentID() const {
    const int r = EllipsoidDBGrid->CurrentRecord();
    return r < 0 ? 0 : EllipsoidQuery->KeyAt(r);
}

void TQVX_EllipsoidPropsForm::EllipsoidQueryAfterScroll() {
    const int r = EllipsoidDBGrid->CurrentRecord();
    bool user = false;
    if (r >= 0) {
        const auto value = [&](const char* f) { return EllipsoidQuery->Value(r, EllipsoidQuery->FieldIndex(f)); };
        edName->setText(Q(value("Ellipsoid").AsString()));
        edSphA->setText(Q(FormatFloatPattern("0.000", value("SphA").AsDouble())));
        // Shows at least three and at most nine decimals: 298.3 appears as 298.300, while
        // 298.257223563 keeps all its digits. Applying reads this text back, so digits beyond the
        // ninth would be lost.
        edSphF->setText(Q(FormatFloatPattern("0.000######", value("SphF").AsDouble())));
        user = value("UserDefined").AsBool();
    }
    // Without a current row, user is still false, so both buttons are disabled then as well as on
    // built-in ellipsoids.
    btnDelete->setEnabled(user);
    btnApply->setEnabled(user);
    for (QLineEdit* e : {edName, edSphA, edSphF}) e->setReadOnly(!user);
}

// Reads both numbers, ignoring spaces, so "6 378 137" gives 6378137. The axis must be above 0,
// while an inverse flattening of exactly 0 is accepted. It shows the warning itself, so callers
// simply return on false, and they must not use a or invF then, as one may already be set.
bool TQVX_EllipsoidPropsForm::ReadValues(double& a, double& invF) const {
    const auto read = [](const QLineEdit* e, double& v) {
        QString t = e->text();
        t.remove(' ');
        return TryStrToFloatAnySep(S(t), v);
    };
    if (!read(edSphA, a) || !read(edSphF, invF) || a <= 0 || invF < 0) {
        MessageBoxFmt("Incorrect value", {}, MsgDlgType::Warning, {MsgDlgBtn::OK});
        return false;
    }
    return true;
}

void TQVX_EllipsoidPropsForm::btnAddClick() {
    double a = 0, invF = 0;
    const std::string name = S(edName->text().trimmed());
    // The name is tested first, so an empty one ends here silently, before ReadValues can show its
    // warning.
    if (name.empty() || !ReadValues(a, invF)) return;
    const LegacyEditOutcome o = AddUserEllipsoid(*param_, name, a, invF);
    if (o.Result == LegacyEditResult::Duplicate) {
        MessageBoxFmt(GetStr(356), {name}, MsgDlgType::Warning, {MsgDlgBtn::OK});
        return;
    }
    // Selects the new ellipsoid by the ID that the insertion returned.
    Reopen(o.ID);
}

void TQVX_EllipsoidPropsForm::btnDeleteClick() {
    const int id = CurrentID();
    if (id == 0) return;
    const std::string name = S(edName->text());
    if (MessageBoxFmt(GetStr(357), {name}, MsgDlgType::Confirmation, {MsgDlgBtn::Yes, MsgDlgBtn::No}) != mrYes) return;
    const LegacyEditOutcome o = DeleteUserEllipsoid(*param_, id);
    // An ellipsoid still used by datums is reported with their names, and the list is not
    // reloaded.
    if (o.Result == LegacyEditResult::InUse) {
        MessageBoxFmt("The ellipsoid \"%s\" is used by the datums %s", {name, JoinNames(o.Users)}, MsgDlgType::Warning,
                      {MsgDlgBtn::OK});
        return;
    }
    Reopen(0);
}

// Saves the name together with both values, unlike the datum window, where applying leaves the
// name out. Reopening sorts the list again, so a renamed ellipsoid may move; it is found by its
// key.
void TQVX_EllipsoidPropsForm::btnApplyClick() {
    const int id = CurrentID();
    double a = 0, invF = 0;
    if (id == 0 || !ReadValues(a, invF)) return;
    UpdateUserEllipsoid(*param_, id, S(edName->text()), a, invF);
    Reopen(id);
}

}  // namespace qvx
