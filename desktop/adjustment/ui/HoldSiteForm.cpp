/*
 * Builds the dialog that ties a site to known coordinates filed under a reference group, and
 * carries out the choice on OK. The constructor embeds a point-properties form and prefills it
 * from the site, while the group box is loaded from the project database. On OK the group name
 * becomes an ID, the form fills a new point, and the process manager takes that point over
 * together with the site. The manager and site are kept as members and used again at that moment,
 * so both must outlive the dialog.
 */
#include "HoldSiteForm.h"

#include "FiducialForms.h"
#include "FormHelpers.h"
#include "YQVCoordinatesForm.h"
#include "adjustment/ReferencePointStore.h"
#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/MessageDialog.h"
#include "core/ProgramRecordset.h"
#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"
#include "project/ProjectProperties.h"
#include "utils/Text.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

namespace qvx {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The group a site's known coordinates go to when the project has none yet.
std::string DefaultGroup(TQVX_ProcessManager& m) {
    // Without project properties a fixed name is used. Otherwise the file name minus its last
    // extension wins over the project name: "jobs/north.v2.dat" gives "north.v2".
    const TQVX_ProjectProperties* p = m.Properties();
    if (!p) return "Known points";
    return p->ProjectFile.empty() ? p->ProjectName : std::filesystem::path(p->ProjectFile).stem().string();
}

}  // namespace

TQVX_HoldSiteForm::TQVX_HoldSiteForm(TQVX_ProcessManager& manager, TQVX_Site& site, TQVX_YQVCoordSys* system, QWidget* parent)
    : TQVX_MLang_Form(parent), manager_(manager), site_(site) {
    setObjectName("QVX_HoldSiteForm");
    setWindowTitle(Q("Hold " + site.SiteName + " at known coordinates"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QFormLayout;
    auto* groupRow = new QHBoxLayout;
    cbGroup = new QComboBox(this);
    cbGroup->setObjectName("cbGroup");
    cbGroup->setEditable(true);
    cbGroup->setMinimumContentsLength(24);
    groupRow->addWidget(cbGroup, 1);
    btAddGroup = new QPushButton("New group...", this);
    btAddGroup->setObjectName("btAddGroup");
    groupRow->addWidget(btAddGroup);
    top->addRow("Reference group", groupRow);
    layout->addLayout(top);

    Props = new TQVX_FiducialPropsForm(manager.ProjectDatabase(), this);
    // Plain widget flags make the form a child inside this layout; with window flags it would be a
    // separate top-level window. Its own button panel is hidden because this dialog supplies OK
    // and Cancel.
    Props->setWindowFlags(Qt::Widget);
    Props->ButtonPanel->hide();
    layout->addWidget(Props);

    // The site as it stands: its name and position, sigmas of a point held fixed.
    Props->ShowPoint(nullptr);
    Props->SetEditable(true);
    // With no system given, the coordinate frame keeps the one it already has.
    if (system) Props->Coordinates->SetCoordSys(system, true, false);
    Props->Coordinates->SetXYZ(site.X, site.Y, site.Z);
    Props->edName->setText(Q(site.SiteName));

    auto* buttons = new QWidget(this);
    OKBtn = new QPushButton("OK", buttons);
    OKBtn->setObjectName("OKBtn");
    CancelBtn = new QPushButton("Cancel", buttons);
    CancelBtn->setObjectName("CancelBtn");
    formhelpers::CentredButtons(OKBtn, CancelBtn, buttons);
    layout->addWidget(buttons);
    connect(OKBtn, &QPushButton::clicked, this, [this] { accept(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // Cancel yields no value, which is distinct from OK on an empty field, which yields an empty
    // string.
    AskGroupName = [this]() -> std::optional<std::string> {
        bool ok = false;
        const QString t = QInputDialog::getText(this, "New group", "Group name", QLineEdit::Normal, {}, &ok);
        if (!ok) return std::nullopt;
        return t.toStdString();
    };
    connect(btAddGroup, &QPushButton::clicked, this, [this] {
        if (auto name = AskGroupName()) AddGroup(*name);
    });
    // Minus one requests no particular group, so the combo box stays on its first entry, the first
    // by name. The default name is typed in only if the list came out empty, and must come after
    // this call because filling clears the box.
    FillGroups(-1);
    if (cbGroup->count() == 0) cbGroup->setEditText(Q(DefaultGroup(manager_)));
    FormCreated();
}

TQVX_HoldSiteForm::~TQVX_HoldSiteForm() = default;

// Reloads the box from the database and makes the group with the given ID current. Groups with a
// null name are left out, and each entry carries its GroupID as item data.
void TQVX_HoldSiteForm::FillGroups(int32_t select) {
    cbGroup->clear();
    TXNV_Database* db = manager_.ProjectDatabase();
    if (!db) return;
    auto rs = db->OpenRecordset("SELECT GroupID, GroupName FROM [ReferenceGroup] ORDER BY GroupName");
    for (; !rs->Eof(); rs->MoveNext()) {
        if (rs->GetValue("GroupName").IsNull()) continue;
        cbGroup->addItem(Q(rs->GetString("GroupName")), rs->GetInteger("GroupID"));
        if (rs->GetInteger("GroupID") == select) cbGroup->setCurrentIndex(cbGroup->count() - 1);
    }
}

// Selects an existing group instead of adding a second one of that name. The name is trimmed
// first, so " Base " finds "Base", but the match is case-sensitive, so "base" does not. False
// means no database or an error already shown.
bool TQVX_HoldSiteForm::AddGroup(const std::string& name) {
    TXNV_Database* db = manager_.ProjectDatabase();
    if (!db) return false;
    try {
        const std::string trimmed = text::Trim(name);
        const int found = cbGroup->findText(Q(trimmed));
        if (found >= 0) {
            cbGroup->setCurrentIndex(found);
            return true;
        }
        FillGroups(AddReferenceGroup(*db, trimmed));
    } catch (const std::exception& e) {
        MessageBoxFmt("%s", {std::string(e.what())}, MsgDlgType::Error, {MsgDlgBtn::OK});
        return false;
    }
    return true;
}

// The dialog closes only through the base call at the end; each earlier return leaves it open with
// the input intact.
void TQVX_HoldSiteForm::accept() {
    TXNV_Database* db = manager_.ProjectDatabase();
    if (!db) return;
    const std::string group = text::Trim(cbGroup->currentText().toStdString());
    if (group.empty()) {
        MessageBoxFmt("%s", {std::string("Invalid group name")}, MsgDlgType::Error, {MsgDlgBtn::OK});
        return;
    }
    try {
        const int32_t groupId = TQVX_Fiducial::GetGroupID(db, group);
        auto point = std::make_unique<TQVX_Fiducial>(db);
        // the point of that name in the group is the one held again
        dao::Variant id;
        db->QueryValueBound("SELECT PointID FROM [ReferencePoint] WHERE GroupID = ? AND Name = ?",
                            {groupId, text::Trim(Props->edName->text().toStdString())}, 0, id);
        // A match, say PointID 17, gives the new object that ID; no match leaves 0.
        point->ID = id.IsNull() ? 0 : id.AsInt32();
        Props->SetPoint(point.get());
        const bool stored = Props->StorePoint(groupId);
        // The form holds a bare pointer, so it lets go before the point is destroyed on refusal or
        // handed to the manager.
        Props->SetPoint(nullptr);
        if (!stored) return;
        point->GroupName = group;
        // Ownership passes to the manager here, so the point must not be used afterwards. An
        // exception from this call is shown and keeps the dialog open.
        manager_.HoldSiteAt(site_, std::move(point));
    } catch (const std::exception& e) {
        MessageBoxFmt("%s", {std::string(e.what())}, MsgDlgType::Error, {MsgDlgBtn::OK});
        return;
    }
    QDialog::accept();
}

}  // namespace qvx
