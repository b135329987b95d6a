/*
 * Lets the user tie a field point, its base, a fan, a ray or the map's selected points to a
 * target: typed coordinates, a reference point or a site. CreateForObject loads the current snap
 * and position from the project database, embeds the coordinate frame and then fills the tree; it
 * has to run before anything else is used. Selecting a node moves coordinates between the frame
 * and xyz_, and accepting turns the node's heading code into a snap kind, which ApplySnap writes
 * to the database before it refreshes the objects in memory. SnapObjectManual drives the same path
 * without showing a window.
 */
#include "YQVTreeForm.h"

#include "YQVCoordinatesForm.h"
#include "coordsys/YQVCoordSys.h"
#include "core/ProgramDatabase.h"
#include "core/MessageDialog.h"
#include "core/ProgramRecordset.h"
#include "core/ResStrings.h"
#include "fieldexchange/FieldSnap.h"
#include "maps/FieldObjects.h"
#include "maps/Fans.h"
#include "maps/Geometry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QHeaderView>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

namespace qvx {

namespace {

// Blanks the pattern leaves in front of a short number are dropped, so that the digits follow the
// opening bracket of the caption directly.
std::string DistanceText(const Vec3& a, const Vec3& b) {
    std::string t = FormatFloatPattern("# ### ##0.00", HorizontalDistanceXYZ(a, b));
    while (!t.empty() && t.front() == ' ') t.erase(t.begin());
    return t;
}

QVariant PositionValue(const Vec3& p) { return QVariantList{p[0], p[1], p[2]}; }

// A node without a stored triple, such as a heading, gives NaN rather than 0, because 0 would pass
// for a real coordinate.
Vec3 PositionOf(const QTreeWidgetItem* node) {
    const QVariantList l = node->data(0, TQVX_YQVTreeForm::kPositionRole).toList();
    if (l.size() != 3) return {NAN, NAN, NAN};
    return {l[0].toDouble(), l[1].toDouble(), l[2].toDouble()};
}

// An unnamed point or object gives " - [None]".
std::string CaptionName(const std::string& name) { return " - " + (name.empty() ? std::string("[None]") : name); }

}  // namespace

// Builds only the widgets; Frame and the tree's nodes come with CreateForObject. The tree's signal
// is connected here so that the selection FillTree makes at its end already runs ATreeViewChange.
TQVX_YQVTreeForm::TQVX_YQVTreeForm(TXNV_Database& project, TQMV_YQV* model, TQVX_YQVCoordSys* mapSystem, QWidget* owner)
    : TQVX_MLang_Form(owner, true), project_(project), model_(model), system_(mapSystem) {
    setObjectName("QVX_YQVTreeForm");
    setWindowTitle("Snap to");
    resize(420, 520);
    auto* layout = new QVBoxLayout(this);
    ATreeView = new QTreeWidget(this);
    ATreeView->setObjectName("ATreeView");
    ATreeView->setHeaderHidden(true);
    ATreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(ATreeView, 1);
    pCoordinates = new QWidget(this);
    pCoordinates->setObjectName("pCoordinates");
    pCoordinates->setMinimumHeight(150);
    layout->addWidget(pCoordinates);
    auto* buttonPanel = new QWidget(this);
    buttonPanel->setObjectName("ButtonPanel");
    buttonPanel->setFixedHeight(36);
    layout->addWidget(buttonPanel);
    btnFree = new QPushButton("Free...", buttonPanel);
    btnFree->setObjectName("btnFree");
    OKBtn = new QPushButton("Snap to...", buttonPanel);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", buttonPanel);
    CancelBtn->setObjectName("CancelBtn");
    connect(btnFree, &QPushButton::clicked, this, [this] { btnFreeClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(ATreeView, &QTreeWidget::currentItemChanged, this, [this] { ATreeViewChange(); });
    // Replaceable, so that a caller without a visible window can silence the message boxes.
    ShowWarning = [](const std::string& text) { MessageBoxFmt("%s", {text}, MsgDlgType::Warning, {MsgDlgBtn::OK}); };
    FormCreated();
}

TQVX_YQVTreeForm::~TQVX_YQVTreeForm() = default;

// The three buttons are in no layout, so they have to be placed again by hand after each resize.
void TQVX_YQVTreeForm::resizeEvent(QResizeEvent* e) {
    TQVX_MLang_Form::resizeEvent(e);
    LayoutButtons();
}

void TQVX_YQVTreeForm::LayoutButtons() {
    // "Snap to..." centred, "Free..." 8 pixels to its left, "Cancel" 8 to its right.
    QWidget* panel = OKBtn->parentWidget();
    // With a panel 400 wide and 36 high, left is 152 and top is 5; "Free..." then starts at 48 and
    // "Cancel" at 256.
    const int w = 96, h = 26, top = (panel->height() - h) / 2;
    const int left = (panel->width() - w) / 2;
    OKBtn->setGeometry(left, top, w, h);
    btnFree->setGeometry(left - 8 - w, top, w, h);
    CancelBtn->setGeometry(left + w + 8, top, w, h);
}

// Binds the form to one object, or to the map's selection when the object is no field element, fan
// or ray; object_ stays null in that case, and the other methods test for it. fan_, ray_ and
// pointID_ are not cleared here, so one form serves one object. BaseMode is set first because
// LoadPoint reads it.
void TQVX_YQVTreeForm::CreateForObject(TQMV_ID* object, bool baseMode) {
    BaseMode = baseMode;
    if (IsFieldElement(object)) {
        object_ = object;
        LoadPoint(object->ID);
        // pointID_ is set only when LoadPoint found the row, so a point missing from the database
        // gets no list of manual coordinates.
        if (pointID_) manual_ = FieldPointManualCoords(project_, pointID_);
    } else if (auto* fan = dynamic_cast<TQMV_Fan*>(object)) {
        object_ = fan_ = fan;
        LoadObjectSnap(fan->ID, false);
    } else if (auto* ray = dynamic_cast<TQMV_Ray*>(object)) {
        object_ = ray_ = ray;
        LoadObjectSnap(ray->ID, true);
    } else {
        object_ = nullptr;
        LoadSelection();
    }
    // The frame has to exist before FillTree, whose final selection runs ATreeViewChange; without
    // a frame that method returns at once and the coordinates and manualOnShow_ would not be set.
    Frame = new TQVX_YQVCoordinatesForm(nullptr, pCoordinates);
    if (system_) Frame->SetCoordSys(system_, false, false);
    Frame->stTitle->hide();
    Frame->EmbedInto(pCoordinates, xyz_[0], xyz_[1], xyz_[2]);
    Frame->SetEditable(false);
    FillTree();
    LayoutButtons();
}

// A missing row leaves the members as they were, with pointID_ unset; FillTree and Snap take that
// as "no known point".
void TQVX_YQVTreeForm::LoadPoint(int32_t id) {
    const std::optional<RFieldPointSnap> row = ReadFieldPointSnap(project_, id);
    if (!row) return;
    pointID_ = id;
    SnapKind = row->ActiveC;
    SnapTarget = row->SiteID;
    xyz_ = row->Point;
    setWindowTitle(QString::fromStdString(CaptionName(row->Name)));
    // In base mode the base's position and name replace the point's own, but only when the point
    // has a base; otherwise the point's values loaded above remain.
    if (BaseMode && row->SiteBaseID != 0) {
        base_ = row->Base;
        xyz_ = base_;
        setWindowTitle(QString::fromStdString(CaptionName(row->BName)));
    }
}

// Leaves pointID_ alone, since the id belongs to a fan or a ray; FillTree therefore judges by the
// coordinates whether a position is known.
void TQVX_YQVTreeForm::LoadObjectSnap(int32_t id, bool ray) {
    const std::optional<RObjectSnap> row = ray ? ReadRaySnap(project_, id) : ReadFanSnap(project_, id);
    if (!row) return;
    SnapKind = row->ActiveC;
    SnapTarget = row->SiteID;
    xyz_ = row->XYZ;
    setWindowTitle(QString::fromStdString(CaptionName(row->Name)));
}

void TQVX_YQVTreeForm::LoadSelection() {
    // Points that share one snap show it (by the first of them); a mixed
    // selection shows none. The selection is acted on as a whole.
    const std::vector<int32_t> ids = ScopeIDs();
    if (SharedFieldSnap(project_, ids)) LoadPoint(ids.front());
}

// The child takes over its heading's code, so Snap and ATreeViewChange can tell the kind of target
// from the child alone. The meaning of target depends on that code: a database id for reference
// points and sites, an index for manual coordinates.
QTreeWidgetItem* TQVX_YQVTreeForm::AddChild(QTreeWidgetItem* root, const std::string& caption, int32_t target, const Vec3& at) {
    auto* node = new QTreeWidgetItem(root, {QString::fromStdString(caption)});
    node->setData(0, kCodeRole, root->data(0, kCodeRole));
    node->setData(0, kTargetRole, target);
    node->setData(0, kPositionRole, PositionValue(at));
    return node;
}

// Fills the headings and their targets and selects the node that matches the stored snap, or the
// manual heading when none does. Needs SnapKind, SnapTarget and xyz_ loaded beforehand.
void TQVX_YQVTreeForm::FillTree() {
    ATreeView->clear();
    QTreeWidgetItem* preselected = nullptr;
    auto root = [this](int text, int code) {
        auto* node = new QTreeWidgetItem(ATreeView, {QString::fromStdString(GetStr(text))});
        node->setData(0, kCodeRole, code);
        return node;
    };
    QTreeWidgetItem* manualRoot = root(558, kManualRoot);
    // Captions count from 1 while the stored target counts from 0: the first entry reads "1 (...)"
    // and holds 0. Snap does not read this index; it uses the coordinates.
    for (size_t i = 0; i < manual_.size(); ++i)
        AddChild(manualRoot, std::to_string(i + 1) + " (" + DistanceText(manual_[i], xyz_) + " m)", static_cast<int32_t>(i),
                 manual_[i]);

    // A fan or ray without a position of its kind has no distance to show.
    const bool located = (fan_ || ray_) && (xyz_[0] != 0 || xyz_[1] != 0 || xyz_[2] != 0);
    auto refs = project_.OpenRecordset("SELECT PointID, Name, X, Y, Z FROM ReferencePoint ORDER BY PointID");
    if (!refs->Eof()) {
        QTreeWidgetItem* fiducials = root(206, kFiducialRoot);
        for (; !refs->Eof(); refs->MoveNext()) {
            const Vec3 p = {refs->GetDouble("X"), refs->GetDouble("Y"), refs->GetDouble("Z")};
            const dao::Variant n = refs->GetValue("Name");
            const std::string name = n.IsNull() ? std::string() : n.AsString();
            const int32_t id = refs->GetInteger("PointID");
            // Distances are shown only to a known position.
            const std::string caption = pointID_ || located ? name + " (" + DistanceText(p, xyz_) + " m)" : name;
            QTreeWidgetItem* node = AddChild(fiducials, caption, id, p);
            // Snap writes 7 for a base and 9 for a point, fan or ray tied to a reference point, so
            // either kind marks the node. The id alone is not enough, because a site may have the
            // same number.
            if (id == SnapTarget && (SnapKind == 7 || SnapKind == 9)) {
                preselected = node;
                setWindowTitle(QString::fromStdString(name));
            }
        }
    }
    refs.reset();

    dao::Variant sites;
    project_.QueryValue("SELECT Count(*) FROM Site", {}, 0, sites);
    if (!sites.IsNull() && sites.AsInt32() > 0) {
        QTreeWidgetItem* siteRoot = root(397, kSitesRoot);
        auto addSite = [&](int32_t id) {
            auto rs = project_.OpenRecordsetBound("SELECT SiteName, X, Y, Z FROM Site WHERE SiteID = ?", {dao::Variant(id)});
            if (rs->Eof()) return;
            const Vec3 p = {rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z")};
            const dao::Variant n = rs->GetValue("SiteName");
            const std::string name = n.IsNull() ? std::string() : n.AsString();
            // Field points show the distance whatever their position; a fan or ray at 0, 0, 0
            // counts as not located and shows the bare name.
            const bool distance = !(fan_ || ray_) || located;
            QTreeWidgetItem* node = AddChild(siteRoot, distance ? name + " (" + DistanceText(p, xyz_) + " m)" : name, id, p);
            // Kind 5 is what Snap writes for a base on a site, so it does not select a site for a
            // fan or ray; kind 10 does for all.
            if (id == SnapTarget && (SnapKind == 10 || (SnapKind == 5 && !fan_ && !ray_))) {
                preselected = node;
                setWindowTitle(QString::fromStdString(name));
            }
        };
        if (!object_) {
            // The selection: the automatic snap of every selected point.
            siteRoot->setText(0, "Set PostProcess Position");
        } else if (fan_ || ray_) {
            auto all = project_.OpenRecordset("SELECT SiteID FROM Site ORDER BY SiteID");
            std::vector<int32_t> ids;
            for (; !all->Eof(); all->MoveNext()) ids.push_back(all->GetInteger("SiteID"));
            // The ids are collected and this recordset released before addSite opens one of its
            // own for each site.
            all.reset();
            for (int32_t id : ids) addSite(id);
        } else if (BaseMode) {
            // A base is offered only the unoccupied sites nearer than 100 to its position: one at
            // 99.9 is listed, one at exactly 100 is not.
            for (const RSnapSite& s : UnoccupiedSites(project_))
                if (HorizontalDistanceXYZ(s.XYZ, base_) < 100.0) addSite(s.ID);
        } else if (const std::optional<int32_t> site = SiteOfFieldPoint(project_, pointID_)) {
            addSite(*site);
        }
    }
    ATreeView->expandAll();
    // This selection fires ATreeViewChange, which shows the node's coordinates and, for the manual
    // heading, unlocks the frame.
    ATreeView->setCurrentItem(preselected ? preselected : manualRoot);
}

// Keeps typed coordinates across node changes. manualOnShow_ means that the frame holds the manual
// position, so its content is saved to xyz_ before another node overwrites it. Typing X = 500
// under the manual heading, looking at a site and going back shows 500 again.
void TQVX_YQVTreeForm::ATreeViewChange() {
    if (!Frame) return;
    QTreeWidgetItem* node = ATreeView->currentItem();
    if (manualOnShow_) {
        double x, y, z;
        Frame->GetXYZ(x, y, z);
        xyz_ = {x, y, z};
        manualOnShow_ = false;
    }
    if (!node) return;
    const int code = node->data(0, kCodeRole).toInt();
    if (!node->parent()) {
        // Other headings only lock the frame; it goes on showing the coordinates of the node
        // before.
        Frame->SetEditable(code == kManualRoot);
        if (code == kManualRoot) {
            Frame->SetXYZ(xyz_[0], xyz_[1], xyz_[2]);
            manualOnShow_ = true;
        }
        return;
    }
    const Vec3 p = PositionOf(node);
    // A listed manual coordinate may be edited too, but the edit does not set manualOnShow_:
    // OKBtnClick picks it up, while moving to another node drops it.
    Frame->SetEditable(code == kManualRoot);
    Frame->SetXYZ(p[0], p[1], p[2]);
}

// Gives null for a heading that FillTree left out, such as the sites of a project without any.
QTreeWidgetItem* TQVX_YQVTreeForm::RootOf(int code) const {
    for (int i = 0; i < ATreeView->topLevelItemCount(); ++i)
        if (ATreeView->topLevelItem(i)->data(0, kCodeRole).toInt() == code) return ATreeView->topLevelItem(i);
    return nullptr;
}

// The heading is selected first, because the change handler fills the frame from xyz_ and would
// overwrite values set before it. The position reaches xyz_ only when OKBtnClick reads the frame.
void TQVX_YQVTreeForm::SetManualPosition(double x, double y, double z) {
    if (QTreeWidgetItem* manual = RootOf(kManualRoot)) ATreeView->setCurrentItem(manual);
    Frame->SetXYZ(x, y, z);
}

// The ids a snap is written to: the bound object alone, otherwise the field elements of the map's
// selection; empty without a model.
std::vector<int32_t> TQVX_YQVTreeForm::ScopeIDs() const {
    if (object_) return {object_->ID};
    std::vector<int32_t> ids;
    if (!model_) return ids;
    std::vector<TQMV_ID*> list;
    std::string text;
    model_->CollectIDs(list, true, text, nullptr);
    // Only neighbouring repeats are dropped: 5, 5, 7 gives 5, 7, whereas 5, 7, 5 stays as it is.
    for (TQMV_ID* o : list)
        if (IsFieldElement(o) && (ids.empty() || ids.back() != o->ID)) ids.push_back(o->ID);
    return ids;
}

// Brings the model's points in step with the database after a snap was written. For ids 3 and 8
// the text is "3,8"; an id the model does not find stays in the text but adds no element. Without
// a model there is nothing to refresh.
void TQVX_YQVTreeForm::ReloadPoints(const std::vector<int32_t>& ids) {
    if (!model_ || ids.empty()) return;
    std::vector<TQMV_ID*> elements;
    std::string text;
    for (int32_t id : ids) {
        if (TQMV_ID* e = model_->FindPoint(id)) elements.push_back(e);
        text += (text.empty() ? "" : ",") + std::to_string(id);
    }
    model_->LoadPointCoordinates(text, elements);
}

// Writes the snap of a ray or fan, then reloads the objects and recalculates the fan's owners.
// When the write fails it returns before any member or object changes.
bool TQVX_YQVTreeForm::ApplyObjectSnap(int32_t target, int kind) {
    if (ray_) {
        if (!ApplyRaySnap(project_, ray_->ID, kind, target)) return false;
        // Has to follow the write, and ray_ is still needed for its fan below; from then on the
        // form is bound to the fan, and a further snap would go there.
        ray_->ReloadSnap();
        // The fan is what the caller recalculates and shows from now on.
        object_ = fan_ = ray_->Fan();
        ray_ = nullptr;
    } else {
        if (!ApplyFanSnap(project_, fan_->ID, kind, target)) return false;
    }
    if (fan_) {
        fan_->ReloadSnap();
        RecalcOwners(fan_->Owner);
    }
    SnapKind = kind;
    SnapTarget = target;
    return true;
}

// The common end of all snaps to one target and of "Free...". Target 0 stands for "no target" and
// is passed on as an empty optional for field points. SnapKind and SnapTarget change only after
// the write.
bool TQVX_YQVTreeForm::ApplySnap(int32_t target, int kind) {
    if (fan_ || ray_) return ApplyObjectSnap(target, kind);
    const std::vector<int32_t> ids = ScopeIDs();
    if (ids.empty()) {
        ShowWarning("No field points are selected.");
        return false;
    }
    ApplyFieldSnap(project_, ids, kind, target ? std::optional<int32_t>(target) : std::nullopt, BaseMode);
    ReloadPoints(ids);
    SnapKind = kind;
    SnapTarget = target;
    return true;
}

// Turns the current node into a snap and returns whether the window may close. Manual entries
// carry their heading's code, so the heading and its children share the first branch, which works
// from xyz_; OKBtnClick has to refresh xyz_ beforehand.
bool TQVX_YQVTreeForm::Snap() {
    QTreeWidgetItem* node = ATreeView->currentItem();
    if (!node) return false;
    const int code = node->data(0, kCodeRole).toInt();
    if (code == kManualRoot) {
        if (std::isnan(xyz_[0]) || std::isnan(xyz_[1]) || std::isnan(xyz_[2])) {
            ShowWarning("The coordinates are not valid.");
            return false;
        }
        // The coordinate row is written first, since its id is the target of the snap.
        if (ray_) return ApplySnap(UpsertRayManualCoord(project_, ray_->ID, xyz_[0], xyz_[1], xyz_[2]), 8);
        if (fan_) return ApplySnap(UpsertFanManualCoord(project_, fan_->ID, xyz_[0], xyz_[1], xyz_[2]), 8);
        if (BaseMode) {
            // With nothing in scope, ApplySnap only warns and returns false; asking first avoids
            // storing a coordinate row that no point would use.
            if (ScopeIDs().empty()) return ApplySnap(0, 6);
            return ApplySnap(UpsertBaseCoord(project_, xyz_[0], xyz_[1], xyz_[2]), 6);
        }
        // Manual point coordinates belong to one point: a selection that does
        // not share one snap has none to write them to.
        const int32_t id = object_ ? object_->ID : pointID_;
        if (!id) {
            ShowWarning("Manual coordinates need one field point or points that share one snap.");
            return false;
        }
        const std::vector<int32_t> ids = ScopeIDs();
        if (ids.empty()) return ApplySnap(0, 8);
        return ApplySnap(UpsertManualCoord(project_, id, 8, xyz_[0], xyz_[1], xyz_[2]), 8);
    }
    if (node->parent()) {
        const int32_t target = node->data(0, kTargetRole).toInt();
        // Base mode changes the kinds for field points only: a reference point gives 7 instead of
        // 9, a site 5 instead of 10. Fans and rays keep 9 and 10.
        const bool base = BaseMode && !fan_ && !ray_;
        if (code == kFiducialRoot) return ApplySnap(target, base ? 7 : 9);
        if (code == kSitesRoot) return ApplySnap(target, base ? 5 : 10);
        return false;
    }
    // A fan or ray needs one target: the window stays open.
    if (fan_ || ray_) return false;
    if (code == kSitesRoot) {
        // The automatic snap always works on the map window's selection.
        std::vector<int32_t> ids;
        if (model_) {
            std::vector<TQMV_ID*> list;
            std::string text;
            model_->CollectIDs(list, true, text, nullptr);
            for (TQMV_ID* o : list)
                if (IsFieldElement(o)) ids.push_back(o->ID);
        }
        // Also the outcome without a model, even when the form is bound to a single point.
        if (ids.empty()) {
            ShowWarning("No field points are selected.");
            return false;
        }
        if (BaseMode)
            AutoSnapBasesToSites(project_, ids);
        else
            AutoSnapPointsToSites(project_, ids);
        ReloadPoints(ids);
        return true;
    }
    // Reached with the reference point heading selected for field points: nothing is written, and
    // the window closes as accepted.
    return true;
}

// Copies the frame into xyz_ only when it shows a manual position, under the heading or one of its
// entries; with a site or reference point selected, xyz_ keeps the manual position. The window
// stays open when Snap returns false.
void TQVX_YQVTreeForm::OKBtnClick() {
    if (Frame) {
        double x, y, z;
        Frame->GetXYZ(x, y, z);
        if (manualOnShow_ || (ATreeView->currentItem() && ATreeView->currentItem()->parent() &&
                              ATreeView->currentItem()->data(0, kCodeRole).toInt() == kManualRoot))
            xyz_ = {x, y, z};
    }
    if (Snap()) done(mrOk);
}

void TQVX_YQVTreeForm::btnFreeClick() {
    // Kind 4 with target 0 releases the snap. Closing with mrAbort lets the caller tell this from
    // an accepted target (mrOk) and from mrCancel.
    if (ApplySnap(0, 4)) done(mrAbort);
}

// Gives one field element, fan or ray a manual position by filling the form and pressing its
// button in code; true only if the snap was written. No model is passed, so ReloadPoints does
// nothing and a field element in memory keeps its old coordinates, while a fan or ray is reloaded.
bool SnapObjectManual(TXNV_Database& project, TQMV_ID* object, double x, double y, double z) {
    TQVX_YQVTreeForm tree(project, nullptr, nullptr);
    tree.ShowWarning = [](const std::string&) {};
    tree.CreateForObject(object, false);
    // Any other kind of object leaves the form unbound; stopping here keeps it from being handled
    // as a selection.
    if (!tree.BoundObject()) return false;
    tree.SetManualPosition(x, y, z);
    tree.OKBtnClick();
    return tree.result() == mrOk;
}

}  // namespace qvx
