/*
 * Builds one tree for picking sites, reference points, groups or localizations, and reads the
 * choice back from it. A Fill method sets the mode and adds nodes, storing in them an image
 * number, which also tells the kind of node, and a datum such as a database ID or an index into
 * Texts. Check changes pass through NodeCheckedChanged, which spreads them down and up while
 * changing_ holds back the signals this causes. ShowCoordinates adds a panel that follows the
 * current node, and accept() keeps the dialog open when a needed choice is missing.
 */
#include "ObjectTreeSelectForm.h"

#include "YQVCoordinatesForm.h"
#include "coordsys/QcsFiles.h"
#include "coordsys/YQVCoordSys.h"
#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "processing/ProcessObjects.h"
#include "project/Line.h"
#include "project/MapServices.h"

#include <QHBoxLayout>
#include <QInputDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <fstream>
#include <functional>
#include <iterator>

namespace qvx {

namespace {

// What the datum means depends on the node: a SiteID, PointID or GroupID for a row of the
// database, an index into Texts for a localization.
constexpr int kDatumRole = Qt::UserRole;
// The image number is kept beside the icon because a QIcon cannot be asked for it later. The code
// tests it to tell nodes apart: 14 for roots and groups, 7 for folders of localizations.
constexpr int kImageRole = Qt::UserRole + 1;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A root has depth 0, a site or a group 1, and a reference point inside its group 2.
int Depth(const QTreeWidgetItem* item) {
    int d = 0;
    for (const QTreeWidgetItem* p = item->parent(); p; p = p->parent()) ++d;
    return d;
}

int ImageOf(const QTreeWidgetItem* item) { return item->data(0, kImageRole).toInt(); }

void Plain(const std::string& text) { MessageBoxFmt("%s", {text}, MsgDlgType::Information, {MsgDlgBtn::OK}); }

}  // namespace

// projectOpen_ is true only with a non-null project, so a test of this one flag is enough before
// project_ is dereferenced.
TQVX_ObjectTreeSelectForm::TQVX_ObjectTreeSelectForm(TXNV_Database* param, TXNV_Database* project, bool projectOpen,
                                                     QWidget* parent)
    : TQVX_MLang_Form(parent), param_(param), project_(project), projectOpen_(projectOpen && project) {
    setObjectName("QVX_ObjectTreeSelectForm");
    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    TreePanel = new QWidget(this);
    TreePanel->setObjectName("TreePanel");
    auto* tl = new QVBoxLayout(TreePanel);
    tl->setContentsMargins(8, 8, 8, 8);
    Tree = new QTreeWidget(TreePanel);
    Tree->setObjectName("Tree");
    Tree->setHeaderHidden(true);
    Tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tl->addWidget(Tree);
    body->addWidget(TreePanel, 1);
    layout->addLayout(body, 1);
    ButtonPanel = new QWidget(this);
    auto* bl = new QHBoxLayout(ButtonPanel);
    OKBtn = new QPushButton("OK", ButtonPanel);
    OKBtn->setObjectName("OKBtn");
    CancelBtn = new QPushButton("Cancel", ButtonPanel);
    CancelBtn->setObjectName("CancelBtn");
    bl->addStretch();
    bl->addWidget(OKBtn);
    bl->addSpacing(8);
    bl->addWidget(CancelBtn);
    bl->addStretch();
    layout->addWidget(ButtonPanel);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Qt sends itemChanged for changes made by code as well. changing_ drops those, without which
    // every box set by the spreading would start another round; checks_ drops changes in a tree
    // without boxes.
    connect(Tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        if (changing_ || !checks_) return;
        NodeCheckedChanged(item, item->checkState(0) == Qt::Checked);
    });
    // The panel does not exist until ShowCoordinates is called, and the current item is null when
    // the tree loses its last one.
    connect(Tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (Coordinates && item) ShowNodeCoordinates(item);
    });
    pmRefGroup = new QMenu(this);
    pmRefGroup->setObjectName("pmRefGroup");
    QAction* add = pmRefGroup->addAction(QIcon(QPixmap::fromImage(MenuImage(35))), "Add group");
    add->setObjectName("miAddGroup");
    connect(add, &QAction::triggered, this, [this] {
        bool ok = false;
        const QString name = QInputDialog::getText(this, Q(GetStr(495)), Q(GetStr(388)), QLineEdit::Normal, {}, &ok);
        if (ok) AddGroup(name.toStdString());
    });
    Tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        if (mode_ != Groups) return;
        QTreeWidgetItem* item = Tree->itemAt(p);
        // The clicked node becomes the current one first, because AddGroup puts the new group
        // under the current item. The menu then opens on roots alone, so that a group does not end
        // up inside another group.
        if (item) Tree->setCurrentItem(item);
        if (item && !item->parent()) pmRefGroup->popup(Tree->viewport()->mapToGlobal(p));
    });
    resize(360, 460);
    FormCreated();
}

// Works on the nodes present at the time of the call, so the Fill methods that use boxes call it
// after adding theirs. Turning the boxes on also clears every one of them.
void TQVX_ObjectTreeSelectForm::SetChecks(bool on) {
    checks_ = on;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        if (on) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, Qt::Unchecked);
        } else {
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
            // Qt draws a box as long as the check-state role holds a value, so taking away the
            // checkable flag is not enough; the invalid QVariant removes the box.
            item->setData(0, Qt::CheckStateRole, QVariant());
        }
        for (int i = 0; i < item->childCount(); ++i) walk(item->child(i));
    };
    // Flags and states set in the walk raise itemChanged, which must not be taken for clicks.
    changing_ = true;
    for (int i = 0; i < Tree->topLevelItemCount(); ++i) walk(Tree->topLevelItem(i));
    changing_ = false;
}

// Without an open project the tree shows the root alone. Sites hang directly below it, the depth
// at which GetCheckedSiteIDs looks for them.
void TQVX_ObjectTreeSelectForm::FillSites() {
    mode_ = Sites;
    setWindowTitle("Select Sites");
    auto* root = new QTreeWidgetItem(Tree, {Q(GetStr(397))});
    root->setData(0, kDatumRole, 0);
    root->setData(0, kImageRole, 14);
    root->setIcon(0, QIcon(QPixmap::fromImage(MenuImage(14))));
    if (projectOpen_) {
        auto rs = project_->OpenRecordset("SELECT * FROM Site");
        for (; !rs->Eof(); rs->MoveNext()) {
            auto* n = new QTreeWidgetItem(root, {Q(rs->GetString("SiteName"))});
            const int image = ObjectTypeImageIndex(rs->GetInteger("SnapedObjType"), 1);
            n->setData(0, kDatumRole, rs->GetInteger("SiteID"));
            n->setData(0, kImageRole, image);
            n->setIcon(0, QIcon(QPixmap::fromImage(MenuImage(image))));
        }
    }
    root->setExpanded(true);
    SetChecks(checks_);
}

// Adds one root with groups at depth 1 and points at depth 2; CheckedBelow counts on these depths.
// The LEFT JOIN keeps points whose group has no row.
void TQVX_ObjectTreeSelectForm::AddPointsOf(TXNV_Database& db, const std::string& caption) {
    auto* root = new QTreeWidgetItem(Tree, {Q(caption)});
    root->setData(0, kDatumRole, 2);
    root->setData(0, kImageRole, 14);
    root->setIcon(0, QIcon(QPixmap::fromImage(MenuImage(14))));
    auto rs = db.OpenRecordset(
        "SELECT ReferencePoint.*, ReferenceGroup.GroupName FROM ReferencePoint LEFT JOIN ReferenceGroup ON "
        "ReferencePoint.GroupID = ReferenceGroup.GroupID ORDER BY ReferencePoint.GroupID");
    QTreeWidgetItem* group = nullptr;
    for (; !rs->Eof(); rs->MoveNext()) {
        const QString groupName = Q(rs->GetString("GroupName"));
        // The rows come ordered by GroupID, so a change of group name opens the next node: names
        // A, A, B give two nodes. Without that order a group could appear several times.
        if (!group || group->text(0) != groupName) {
            group = new QTreeWidgetItem(root, {groupName});
            group->setData(0, kDatumRole, rs->GetInteger("GroupID"));
            group->setData(0, kImageRole, 14);
            group->setIcon(0, QIcon(QPixmap::fromImage(MenuImage(14))));
        }
        const int image = TQVX_Fiducial::ImageIndexOfType(rs->GetInteger("Type"));
        auto* n = new QTreeWidgetItem(group, {Q(rs->GetString("Name"))});
        n->setData(0, kDatumRole, rs->GetInteger("PointID"));
        n->setData(0, kImageRole, image);
        n->setIcon(0, QIcon(QPixmap::fromImage(MenuImage(image))));
    }
    root->setExpanded(true);
}

// With both stores present the library's root has index 0 and the project's index 1. The methods
// that read IDs or coordinates back use these positions, so the order of the two calls matters.
void TQVX_ObjectTreeSelectForm::FillReferencePoints() {
    mode_ = Points;
    setWindowTitle("Select Reference points");
    if (param_) AddPointsOf(*param_, "Program Reference Point");
    if (projectOpen_) AddPointsOf(*project_, "Project Reference Point");
    SetChecks(checks_);
}

// One group is the answer here, so the boxes are off and a single node can be selected.
void TQVX_ObjectTreeSelectForm::FillReferenceGroups() {
    mode_ = Groups;
    setWindowTitle("Select group reference points");
    checks_ = false;
    Tree->setSelectionMode(QAbstractItemView::SingleSelection);
    const auto fill = [this](TXNV_Database& db, const char* caption) {
        auto* root = new QTreeWidgetItem(Tree, {caption});
        root->setData(0, kDatumRole, 2);
        root->setData(0, kImageRole, 14);
        root->setIcon(0, QIcon(QPixmap::fromImage(MenuImage(14))));
        auto rs = db.OpenRecordset("SELECT * FROM ReferenceGroup ORDER BY ReferenceGroup.GroupID");
        for (; !rs->Eof(); rs->MoveNext()) {
            auto* n = new QTreeWidgetItem(root, {Q(rs->GetString("GroupName"))});
            n->setData(0, kDatumRole, rs->GetInteger("GroupID"));
            n->setData(0, kImageRole, 14);
            n->setIcon(0, QIcon(QPixmap::fromImage(MenuImage(14))));
        }
        root->setExpanded(true);
    };
    if (param_) fill(*param_, "Program Reference Point");
    if (projectOpen_) fill(*project_, "Project Reference Point");
}

// The node exists in the tree only: its datum is 0 instead of a GroupID and no row is written. It
// becomes the current item, so GetSelectedText then returns the typed name. Does nothing without a
// current item.
void TQVX_ObjectTreeSelectForm::AddGroup(const std::string& name) {
    QTreeWidgetItem* selected = Tree->currentItem();
    if (!selected) return;
    auto* n = new QTreeWidgetItem(selected, {Q(name)});
    n->setData(0, kDatumRole, 0);
    n->setData(0, kImageRole, 14);
    n->setIcon(0, QIcon(QPixmap::fromImage(MenuImage(14))));
    selected->setExpanded(true);
    Tree->setCurrentItem(n);
}

void TQVX_ObjectTreeSelectForm::FillLocalizations(const std::string& fileName, const std::string& filter) {
    mode_ = Localizations;
    checks_ = false;
    Tree->setSelectionMode(QAbstractItemView::SingleSelection);
    // Binary mode hands the bytes to the reader unchanged, without translation of line ends.
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw ExceptionQVX(FormatText(GetStr(407), fileName));
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const QcsDocument doc = ReadQcsDocument(text, fileName, "");
    // Goes through the document recursively, subfolders before the systems of the same folder. A
    // null parent stands for the top of the document, whose entries become roots of the tree.
    std::function<void(const QcsImportFolder&, QTreeWidgetItem*)> fill = [&](const QcsImportFolder& folder,
                                                                             QTreeWidgetItem* parent) {
        for (const QcsImportFolder& sub : folder.Folders) {
            auto* f = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(Tree);
            f->setText(0, Q(sub.HasName ? sub.Name : GetStr(155)));
            f->setData(0, kImageRole, 7);
            f->setIcon(0, QIcon(QPixmap::fromImage(MenuImage(7))));
            fill(sub, f);
        }
        for (const QcsImportSystem& sys : folder.Systems) {
            // The definition is stored before the filter is applied, so the index also counts
            // systems left out. If the second of three systems does not contain the filter text,
            // the nodes shown carry 0 and 2.
            Texts.push_back(sys.Definition);
            if (sys.Definition.find(filter) == std::string::npos) continue;
            auto* n = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(Tree);
            n->setText(0, Q(sys.Name));
            n->setData(0, kDatumRole, static_cast<int>(Texts.size() - 1));
            n->setData(0, kImageRole, 3);
            n->setIcon(0, QIcon(QPixmap::fromImage(MenuImage(3))));
        }
    };
    fill(doc.Top, nullptr);
    Tree->expandAll();
    if (IsTreeEmpty()) Plain("No localizations");
}

// The panel is made on the first call and reused later, so the dialog is widened once. A null
// system leaves the panel's coordinate system as it is.
void TQVX_ObjectTreeSelectForm::ShowCoordinates(TQVX_YQVCoordSys* system) {
    if (!Coordinates) {
        Coordinates = new TQVX_YQVCoordinatesForm(projectOpen_ ? project_ : nullptr, this);
        Coordinates->setWindowFlags(Qt::Widget);
        // Item 0 of the form's layout is the row holding the tree, so the panel lands to the right
        // of the tree and above the buttons.
        static_cast<QBoxLayout*>(static_cast<QVBoxLayout*>(layout())->itemAt(0)->layout())->addWidget(Coordinates);
        resize(width() + 140, height());
    }
    if (system) Coordinates->SetCoordSys(system, projectOpen_, false);
    Coordinates->SetEditable(false);
    // This also sets checks_ to false, so a FillSites or FillReferencePoints that follows adds its
    // nodes without boxes.
    SetChecks(false);
    Texts.clear();
}

// Looks the coordinates up by the node's ID at each change of the current node. Roots and groups,
// a missing database and a row no longer there all leave 0, 0, 0 in the panel.
void TQVX_ObjectTreeSelectForm::ShowNodeCoordinates(QTreeWidgetItem* node) {
    const int image = ImageOf(node);
    double x = 0, y = 0, z = 0;
    if (image != 14) {
        const int id = node->data(0, kDatumRole).toInt();
        QTreeWidgetItem* root = node;
        while (root->parent()) root = root->parent();
        // Point IDs and site IDs can be equal, so the image decides which table is asked. A point
        // may come from either store, told by its root's index; a site comes from the project.
        const bool point = image == 9 || image == 107 || image == 108;
        TXNV_Database* db = point ? (Tree->indexOfTopLevelItem(root) == 1 ? project_ : param_) : project_;
        if (db) {
            auto rs = point ? db->OpenRecordsetBound(
                                  "SELECT ReferencePoint.*, ReferenceGroup.GroupName FROM ReferencePoint "
                                  "LEFT JOIN ReferenceGroup ON ReferencePoint.GroupID = "
                                  "ReferenceGroup.GroupID WHERE PointID = ?",
                                  {id})
                            : db->OpenRecordsetBound("SELECT * FROM Site WHERE SiteID = ?", {id});
            if (!rs->Eof()) x = rs->GetDouble("X"), y = rs->GetDouble("Y"), z = rs->GetDouble("Z");
        }
    }
    Coordinates->SetXYZ(x, y, z);
}

// Both values are 0 as long as no panel has been made; the third coordinate is read and dropped.
void TQVX_ObjectTreeSelectForm::GetCoordinates(double& first, double& second) const {
    double third = 0;
    first = second = 0;
    if (Coordinates) Coordinates->GetSystemCoordinates(first, second, third);
}

// Carries the new state of node to the selected nodes, to everything below them and to their
// ancestors. changing_ stays set throughout, since each setCheckState raises itemChanged again.
void TQVX_ObjectTreeSelectForm::NodeCheckedChanged(QTreeWidgetItem* node, bool checked) {
    changing_ = true;
    const Qt::CheckState state = checked ? Qt::Checked : Qt::Unchecked;
    QList<QTreeWidgetItem*> selected = Tree->selectedItems();
    // If the first selected node lies higher in the tree than the clicked one, the click counts
    // for the clicked node alone. With a root selected, checking one point must not check the
    // whole root.
    if (!selected.isEmpty() && Depth(selected.first()) < Depth(node)) selected = {node};
    const std::function<void(QTreeWidgetItem*)> down = [&](QTreeWidgetItem* n) {
        for (int i = 0; i < n->childCount(); ++i) {
            n->child(i)->setCheckState(0, state);
            down(n->child(i));
        }
    };
    // An ancestor is cleared only when none of its children is still checked. With points A and B
    // checked in group G, clearing A leaves G checked; clearing B then clears G, and the root too
    // unless another group is checked. It works from the bottom up because each level reads the
    // states just set below it.
    const auto up = [&](QTreeWidgetItem* n) {
        bool keep = false;
        for (QTreeWidgetItem* p = n->parent(); p; p = p->parent()) {
            if (!checked && !keep)
                for (int i = 0; i < p->childCount() && !keep; ++i) keep = p->child(i)->checkState(0) == Qt::Checked;
            // once an ancestor stays checked, so do those above it
            p->setCheckState(0, checked || keep ? Qt::Checked : Qt::Unchecked);
        }
    };
    const auto apply = [&](QTreeWidgetItem* n) {
        n->setCheckState(0, state);
        down(n);
        up(n);
    };
    for (QTreeWidgetItem* n : selected) apply(n);
    // A clicked node outside the selection joins it if the selected nodes all share its depth,
    // which also holds for an empty selection. It takes the new state in either case.
    if (!selected.contains(node)) {
        bool sameDepth = true;
        for (QTreeWidgetItem* n : selected) sameDepth = sameDepth && Depth(n) == Depth(node);
        if (sameDepth) node->setSelected(true);
        apply(node);
    }
    changing_ = false;
}

// Collects the datum of the checked nodes exactly depth levels below the root, joined by commas:
// checked IDs 4 and 9 give "4,9". A missing root or no checked node gives an empty text. Nodes
// higher up are walked through whatever their own state, so a checked group adds no ID.
std::string TQVX_ObjectTreeSelectForm::CheckedBelow(int rootIndex, int depth) const {
    QTreeWidgetItem* root = Tree->topLevelItem(rootIndex);
    if (!root) return {};
    std::string ids;
    const std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* n, int d) {
        for (int i = 0; i < n->childCount(); ++i) {
            QTreeWidgetItem* c = n->child(i);
            if (d + 1 == depth) {
                if (c->checkState(0) == Qt::Checked)
                    ids += (ids.empty() ? "" : ",") + std::to_string(c->data(0, kDatumRole).toInt());
            } else {
                walk(c, d + 1);
            }
        }
    };
    walk(root, 0);
    return ids;
}

// Sites lie one level below the root, points two levels because of the groups between.
std::string TQVX_ObjectTreeSelectForm::GetCheckedSiteIDs() const { return CheckedBelow(0, 1); }
std::string TQVX_ObjectTreeSelectForm::GetCheckedProgramPointIDs() const { return CheckedBelow(0, 2); }
std::string TQVX_ObjectTreeSelectForm::GetCheckedProjectPointIDs() const { return CheckedBelow(1, 2); }

std::string TQVX_ObjectTreeSelectForm::GetSelectedText() const {
    return Tree->currentItem() ? Tree->currentItem()->text(0).toStdString() : std::string();
}

// Climbs from the current node to its root, whose index tells the store: 1 is the project, while
// any other index or no current node gives param_.
TXNV_Database* TQVX_ObjectTreeSelectForm::GetSelectedGroupDatabase() const {
    QTreeWidgetItem* n = Tree->currentItem();
    while (n && n->parent()) n = n->parent();
    return n && Tree->indexOfTopLevelItem(n) == 1 ? project_ : param_;
}

std::string TQVX_ObjectTreeSelectForm::GetSelectedLocalization() const {
    QTreeWidgetItem* n = Tree->currentItem();
    if (!n) return {};
    const int index = n->data(0, kDatumRole).toInt();
    // The range check returns an empty text for an index that Texts does not hold, for instance
    // after Texts was cleared.
    return index >= 0 && index < static_cast<int>(Texts.size()) ? Texts[static_cast<size_t>(index)] : std::string();
}

void TQVX_ObjectTreeSelectForm::accept() {
    QTreeWidgetItem* n = Tree->currentItem();
    // Each refusal shows its message and returns without calling the base, which leaves the dialog
    // open. A node without a parent is a root and not a group.
    if (mode_ == Groups && (!n || !n->parent())) return Plain("No selected group");
    // A folder carries no index into Texts, and its empty datum would be read as index 0, so it is
    // refused here.
    if (mode_ == Localizations && (!n || ImageOf(n) == 7)) return Plain("No selected localization");
    if (Coordinates && (!n || ImageOf(n) == 14)) return Plain("Point coordinates not selected");
    TQVX_MLang_Form::accept();
}

}  // namespace qvx
