// Reference-point (fiducial) windows: the tree of reference points by ReferenceGroup, on the program's library
// (parameter database) or a project's store, as a check-box chooser, or detached (points kept only in the window);
// the properties of one point (coordinates, sigmas in m, velocity in m/year, epoch in decimal years); the
// library editor; and the chooser of points to export.
#include "FiducialForms.h"
#include "utils/Text.h"

#include "FormHelpers.h"
#include "YQVCoordSysForm.h"
#include "YQVCoordinatesForm.h"
#include "adjustment/ReferencePointFiles.h"
#include "coordsys/QcsFiles.h"
#include "coordsys/YQVCoordSys.h"
#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "core/Wgs84Definitions.h"
#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"
#include "project/MapServices.h"

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace qvx {

namespace {

constexpr int kGroupRole = Qt::UserRole;
// Tree levels: 0 the root (the window's caption), 1 a group (its GroupID in kGroupRole), 2 a point (its object).
constexpr int kPointRole = Qt::UserRole + 1;
constexpr const char* kDragMime = "application/x-morvexzava-fiducial-node";

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The tree a drag came from: one drag at a time within the process.
// Qt carries no pointer in a drag: the source tree and node are kept here from enter to drop.
TQVX_FiducialTreeForm* dragSource = nullptr;
QTreeWidgetItem* dragNode = nullptr;

double ParseField(QLineEdit* e) {
    double v = 0;
    // Sigmas, speeds and the epoch are written with '.' whatever the locale, as they are shown.
    if (!TextToFloat(text::Trim(e->text().toStdString()), '.', v))
        throw ExceptionQVX("\"" + e->text().toStdString() + "\" is not a number");
    return v;
}

}  // namespace

// ---------------------------------------------------------------- tree view

TFiducialTreeWidget::TFiducialTreeWidget(TQVX_FiducialTreeForm& form, QWidget* parent) : QTreeWidget(parent), form_(form) {
    setObjectName("ATreeView");
    setHeaderHidden(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
}

void TFiducialTreeWidget::dragEnterEvent(QDragEnterEvent* e) {
    // A chooser tree neither takes nor gives points.
    if (form_.IsCheck()) return e->ignore();
    if (e->source() && qobject_cast<TFiducialTreeWidget*>(e->source())) {
        auto* src = static_cast<TFiducialTreeWidget*>(e->source());
        dragSource = &src->form_;
        dragNode = src->currentItem();
        e->acceptProposedAction();
        return;
    }
    e->ignore();
}

void TFiducialTreeWidget::dragMoveEvent(QDragMoveEvent* e) {
    if (!dragSource) return e->ignore();
    e->acceptProposedAction();
}

void TFiducialTreeWidget::dropEvent(QDropEvent* e) {
    TQVX_FiducialTreeForm* source = dragSource;
    QTreeWidgetItem* node = dragNode;
    dragSource = nullptr;
    dragNode = nullptr;
    if (!source || !node) return e->ignore();
    QTreeWidgetItem* target = itemAt(e->position().toPoint());
    e->setDropAction(Qt::CopyAction);
    e->accept();
    if (source == &form_)
        form_.MoveWithin(node, target);
    else
        form_.DropFrom(*source, node, target);
}

void TFiducialTreeWidget::mouseDoubleClickEvent(QMouseEvent* e) {
    QTreeWidgetItem* item = itemAt(e->pos());
    // Groups are renamed in the library only, never in a project's store or a chooser.
    if (item && TQVX_FiducialTreeForm::Level(item) == 1 && !form_.IsProject() && !form_.IsCheck()) {
        // Groups are renamed in place: Enter commits, Escape restores.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        editItem(item);
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(e);
}

void TFiducialTreeWidget::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Delete && currentItem()) {
        // Delete removes what is selected: a group with its points, or one point.
        const int level = TQVX_FiducialTreeForm::Level(currentItem());
        if (level == 1) form_.DeleteGroup();
        if (level == 2) form_.DeletePoint();
        return;
    }
    QTreeWidget::keyPressEvent(e);
}

// ---------------------------------------------------------------- tree form

TQVX_FiducialTreeForm::TQVX_FiducialTreeForm(TXNV_Database* database, bool project, const std::string& caption, bool check,
                                             bool detached, QWidget* parent)
    : TQVX_MLang_Form(parent),
      db_(database),
      project_(project),
      check_(check),
      detached_(detached),
      caption_(caption.empty() ? GetStr(206) : caption) {
    setObjectName("QVX_FiducialTreeForm");
    setWindowTitle(Q(caption_));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ATreeView = new TFiducialTreeWidget(*this, this);
    layout->addWidget(ATreeView);
    ATreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ATreeView, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        if (QTreeWidgetItem* item = ATreeView->itemAt(p)) ATreeView->setCurrentItem(item);
        ShowPopup(ATreeView->viewport()->mapToGlobal(p));
    });
    connect(ATreeView, &QTreeWidget::currentItemChanged, this, [this] { CurrentChanged(); });
    connect(ATreeView, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        if (refreshing_ || Level(item) != 1 || check_) return;
        const std::string text = text::Trim(item->text(0).toStdString());
        RenameGroup(item, text);
    });

    pmTree = new QMenu(this);
    pmTree->setObjectName("pmTree");
    const auto add = [this](const char* name, const std::string& caption, std::function<void()> f) {
        QAction* a = pmTree->addAction(Q(caption));
        a->setObjectName(name);
        if (f) connect(a, &QAction::triggered, this, std::move(f));
        return a;
    };
    miRenameGroup = add("miRenameGroup", "Rename", [this] {
        QTreeWidgetItem* item = ATreeView->currentItem();
        if (!item || Level(item) != 1) return;
        if (auto name = AskText(GetStr(387), GetStr(388), item->text(0).toStdString())) RenameGroup(item, *name);
    });
    miAddGroup = add("miAddGroup", "Add group", [this] { AddGroup(); });
    miDeleteGroup = add("miDeleteGroup", "Delete group", [this] { DeleteGroup(); });
    miDelete = add("miDelete", "Delete", [this] {
        if (DeleteHandler)
            DeleteHandler();
        else
            DeletePoint();
    });
    pmTree->addSeparator();
    miImport = add("miImport", "Import", [this] { Import(); });
    miExport = add("miExport", "Export", [this] {
        if (ExportHandler) ExportHandler();
    });
    QMenu* types = pmTree->addMenu("Change Type");
    miChangeType = types->menuAction();
    miChangeType->setObjectName("miChangeType");
    // Point types: 0 plane and height, 1 plane only, 2 height only; an adjustment constrains just those components.
    miXYZ = types->addAction("Plane and Height", [this] { ChangeType(0); });
    miXYZ->setObjectName("miXYZ");
    miXY = types->addAction("Plane", [this] { ChangeType(1); });
    miXY->setObjectName("miXY");
    miZ = types->addAction("Height", [this] { ChangeType(2); });
    miZ->setObjectName("miZ");

    AskText = [this](const std::string& caption, const std::string& prompt,
                     const std::string& current) -> std::optional<std::string> {
        bool ok = false;
        const QString t = QInputDialog::getText(this, Q(caption), Q(prompt), QLineEdit::Normal, Q(current), &ok);
        if (!ok) return std::nullopt;
        return t.toStdString();
    };
    SelectOpenFileName = [this](const std::string& filter) {
        QString selected;
        const std::string file = QFileDialog::getOpenFileName(this, "Import", {}, Q(filter), &selected).toStdString();
        SelectedFilter = selected.toStdString();
        return file;
    };
    Confirm = [](const std::string& q) {
        return MessageBoxFmt("%s", {q}, MsgDlgType::Confirmation, {MsgDlgBtn::Yes, MsgDlgBtn::No}) == mrYes;
    };
    ReloadList();
    RefreshTree();
    FormCreated();
}

TQVX_FiducialTreeForm::~TQVX_FiducialTreeForm() = default;

int TQVX_FiducialTreeForm::Level(const QTreeWidgetItem* item) {
    int level = 0;
    for (const QTreeWidgetItem* p = item ? item->parent() : nullptr; p; p = p->parent()) ++level;
    return item ? level : -1;
}

QTreeWidgetItem* TQVX_FiducialTreeForm::RootOf(QTreeWidgetItem* item) {
    while (item && item->parent()) item = item->parent();
    return item;
}

TQVX_Fiducial* TQVX_FiducialTreeForm::PointOf(const QTreeWidgetItem* item) {
    if (!item || Level(item) != 2) return nullptr;
    return reinterpret_cast<TQVX_Fiducial*>(item->data(0, kPointRole).value<quintptr>());
}

void TQVX_FiducialTreeForm::ShowError(const std::string& text) {
    MessageBoxFmt("%s", {text}, MsgDlgType::Error, {MsgDlgBtn::OK});
}

void TQVX_FiducialTreeForm::ReloadList() {
    // A detached window owns its list; reading the store again would lose its points.
    if (detached_ || !db_) return;
    selected_ = nullptr;
    points_ = LoadStorePoints(*db_);
}

QTreeWidgetItem* TQVX_FiducialTreeForm::GroupNode(int32_t groupId, const std::string& name) {
    QTreeWidgetItem* root = ATreeView->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->data(0, kGroupRole).toInt() == groupId) return root->child(i);
    auto* g = new QTreeWidgetItem(root, {Q(name)});
    g->setData(0, kGroupRole, groupId);
    // Menu image 14 is the closed folder.
    g->setIcon(0, QIcon(QPixmap::fromImage(MenuImage(14))));
    if (check_) {
        // In check mode a group is checked, unchecked or partly checked after its points.
        g->setFlags(g->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        g->setCheckState(0, Qt::Unchecked);
    }
    return g;
}

void TQVX_FiducialTreeForm::RefreshTree(int32_t selectId) {
    refreshing_ = true;
    // The expansion of groups and the selected row survive the rebuild.
    std::set<int32_t> expanded;
    std::set<int32_t> checked;
    // The selected point, or the selected group when no point is, is found again by id after the rebuild.
    int32_t keepId = selected_ ? selected_->ID : 0;
    int32_t keepGroup = -1;
    if (QTreeWidgetItem* root = ATreeView->topLevelItem(0)) {
        for (int i = 0; i < root->childCount(); ++i) {
            QTreeWidgetItem* g = root->child(i);
            if (g->isExpanded()) expanded.insert(g->data(0, kGroupRole).toInt());
            for (int j = 0; j < g->childCount(); ++j)
                if (g->child(j)->checkState(0) == Qt::Checked)
                    if (auto* p = PointOf(g->child(j))) checked.insert(p->ID);
        }
        if (QTreeWidgetItem* c = ATreeView->currentItem(); c && Level(c) == 1) keepGroup = c->data(0, kGroupRole).toInt();
    }
    const bool wasEmpty = ATreeView->topLevelItemCount() == 0;
    ATreeView->clear();
    selected_ = nullptr;
    try {
        auto* root = new QTreeWidgetItem(ATreeView, {Q(caption_)});
        root->setIcon(0, QIcon(QPixmap::fromImage(MenuImage(check_ ? 1 : 5))));
        if (check_) {
            root->setFlags(root->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
            root->setCheckState(0, Qt::Unchecked);
        }
        // The library shows its empty groups too, so that points can be added to them; a project shows only groups with points.
        if (!check_ && !project_ && !detached_ && db_) {
            auto rs = db_->OpenRecordset("SELECT * FROM [ReferenceGroup]");
            for (; !rs->Eof(); rs->MoveNext()) GroupNode(rs->GetInteger("GroupID"), rs->GetString("GroupName"));
        }
        for (const auto& p : points_) {
            QTreeWidgetItem* g = GroupNode(p->GroupID, p->GroupName);
            auto* item = new QTreeWidgetItem(g, {Q(p->Name)});
            item->setData(0, kPointRole, QVariant::fromValue(reinterpret_cast<quintptr>(p.get())));
            item->setIcon(0, QIcon(QPixmap::fromImage(TQVX_Fiducial::ImageOfType(p->PointType))));
            if (check_) {
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(0, checked.count(p->ID) ? Qt::Checked : Qt::Unchecked);
            }
        }
        // Groups and points are listed alphabetically, not in table order.
        root->sortChildren(0, Qt::AscendingOrder);
        root->setExpanded(true);
        for (int i = 0; i < root->childCount(); ++i) {
            QTreeWidgetItem* g = root->child(i);
            g->sortChildren(0, Qt::AscendingOrder);
            if (expanded.count(g->data(0, kGroupRole).toInt())) g->setExpanded(true);
        }
        const int32_t want = selectId ? selectId : keepId;
        QTreeWidgetItem* pick = nullptr;
        for (int i = 0; i < root->childCount() && !pick; ++i) {
            QTreeWidgetItem* g = root->child(i);
            if (!selectId && g->data(0, kGroupRole).toInt() == keepGroup && !keepId) pick = g;
            for (int j = 0; j < g->childCount() && !pick; ++j)
                if (want && PointOf(g->child(j))->ID == want) pick = g->child(j);
        }
        if (pick) {
            if (pick->parent()) pick->parent()->setExpanded(true);
            if (wasEmpty) root->setExpanded(true);
            ATreeView->setCurrentItem(pick);
            selected_ = PointOf(pick);
        }
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
    refreshing_ = false;
}

void TQVX_FiducialTreeForm::CurrentChanged() {
    // Rebuilding the tree moves the current item: no selection callback until it is done.
    if (refreshing_) return;
    selected_ = PointOf(ATreeView->currentItem());
    if (OnSelectionChanged) OnSelectionChanged();
}

std::string TQVX_FiducialTreeForm::CheckedPointIDs() const {
    std::string ids;
    QTreeWidgetItem* root = ATreeView->topLevelItem(0);
    if (!root) return ids;
    for (int i = 0; i < root->childCount(); ++i)
        for (int j = 0; j < root->child(i)->childCount(); ++j) {
            QTreeWidgetItem* item = root->child(i)->child(j);
            if (item->checkState(0) == Qt::Checked) ids += (ids.empty() ? "" : ",") + std::to_string(PointOf(item)->ID);
        }
    return ids;
}

int32_t TQVX_FiducialTreeForm::SelectedGroupID() const {
    QTreeWidgetItem* item = ATreeView->currentItem();
    // A selected point stands for its group.
    if (Level(item) == 2) item = item->parent();
    return Level(item) == 1 ? item->data(0, kGroupRole).toInt() : -1;
}

int TQVX_FiducialTreeForm::GroupCount() const {
    QTreeWidgetItem* root = ATreeView->topLevelItem(0);
    return root ? root->childCount() : 0;
}

void TQVX_FiducialTreeForm::SelectFirstPoint() {
    QTreeWidgetItem* root = ATreeView->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i)
        if (root->child(i)->childCount() > 0) {
            root->child(i)->setExpanded(true);
            ATreeView->setCurrentItem(root->child(i)->child(0));
            return;
        }
}

void TQVX_FiducialTreeForm::UpdatePopup() {
    const QTreeWidgetItem* item = ATreeView->currentItem();
    const int level = Level(item);
    miExport->setVisible(static_cast<bool>(ExportHandler));
    // Groups are made and renamed in the library only; deleting and retyping work on both stores.
    miAddGroup->setVisible(level == 0 && !project_);
    miRenameGroup->setVisible(level == 1 && !project_);
    miDeleteGroup->setVisible(level == 1);
    miDelete->setVisible(level == 2);
    miChangeType->setVisible(level == 1);
}

void TQVX_FiducialTreeForm::ShowPopup(const QPoint& at) {
    if (check_) return;
    UpdatePopup();
    pmTree->popup(at);
}

void TQVX_FiducialTreeForm::AddGroup() {
    if (!db_) return;
    auto name = AskText(GetStr(495), GetStr(388), "");
    if (!name) return;
    try {
        const int32_t id = AddReferenceGroup(*db_, *name);
        RefreshTree();
        QTreeWidgetItem* root = ATreeView->topLevelItem(0);
        for (int i = 0; i < root->childCount(); ++i)
            if (root->child(i)->data(0, kGroupRole).toInt() == id) ATreeView->setCurrentItem(root->child(i));
    } catch (const ExceptionQVX& e) {
        ShowError(e.what());
    }
}

void TQVX_FiducialTreeForm::RenameGroup(QTreeWidgetItem* group, const std::string& name) {
    if (!db_ || Level(group) != 1) return;
    const int32_t id = group->data(0, kGroupRole).toInt();
    std::string old;
    {
        dao::Variant v;
        // The stored name, not the node's edited text, is what a failed rename goes back to.
        db_->QueryValueBound("SELECT GroupName FROM [ReferenceGroup] WHERE GroupID = ?", {id}, 0, v);
        old = v.IsNull() ? group->text(0).toStdString() : v.AsString();
    }
    const std::string trimmed = text::Trim(name);
    bool ok = trimmed == old;
    if (!ok) {
        // UI text 632: "Invalid group name".
        if (trimmed.empty())
            ShowError(GetStr(632));
        else if (!(ok = RenameReferenceGroup(*db_, id, trimmed)))
            ShowError("A group named \"" + trimmed + "\" already exists");
    }
    // The node shows what the table holds.
    refreshing_ = true;
    group->setText(0, Q(ok ? trimmed : old));
    refreshing_ = false;
    if (ok)
        for (auto& p : points_)
            if (p->GroupID == id) p->GroupName = trimmed;
}

void TQVX_FiducialTreeForm::DeleteGroup() {
    QTreeWidgetItem* item = ATreeView->currentItem();
    if (Level(item) != 1) return;
    // UI text 389: 'Delete group "%s"?'.
    if (!Confirm(FormatText(GetStr(389), item->text(0).toStdString()))) return;
    const int32_t id = item->data(0, kGroupRole).toInt();
    if (detached_) {
        std::erase_if(points_, [id](const auto& p) { return p->GroupID == id; });
    } else if (db_) {
        DeleteReferenceGroup(*db_, id);
        ReloadList();
    }
    selected_ = nullptr;
    RefreshTree();
}

void TQVX_FiducialTreeForm::DeletePoint() {
    QTreeWidgetItem* item = ATreeView->currentItem();
    TQVX_Fiducial* p = PointOf(item);
    if (!p) return;
    if (!Confirm(GetStr(242) + " \"" + item->text(0).toStdString() + "\"?")) return;
    if (detached_) {
        std::erase_if(points_, [p](const auto& q) { return q.get() == p; });
    } else if (db_) {
        DeleteReferencePointRow(*db_, p->ID);
        ReloadList();
    }
    selected_ = nullptr;
    RefreshTree();
    if (OnSelectionChanged) OnSelectionChanged();
}

void TQVX_FiducialTreeForm::ChangeType(int type) {
    const int32_t id = SelectedGroupID();
    if (id < 0) return;
    // The type is a group-wide choice: every point of the group takes it.
    if (db_ && !detached_) SetGroupType(*db_, id, type);
    for (auto& p : points_)
        if (p->GroupID == id) p->PointType = static_cast<uint8_t>(type);
    RefreshTree();
}

void TQVX_FiducialTreeForm::Import() {
    if (!db_) return;
    // Text files are read into the store by template: a window keeping its
    // points to itself takes only reference-point files.
    const bool text = ImportTextFile && !detached_;
    SelectedFilter.clear();
    const std::string file =
        SelectOpenFileName(text ? "QVX files (*.qvx);;Coordinate files (*.csv *.txt);;PNEZD files (*.txt)" : "QVX files (*.qvx)");
    if (file.empty()) return;
    if (!std::filesystem::exists(file)) {
        // UI text 407: 'File "%s" not exists'.
        ShowError(FormatText(GetStr(407), file));
        return;
    }
    // The chosen filter, not the extension, tells the text forms apart: PNEZD and other coordinate files are both .txt.
    const bool pnezd = SelectedFilter.rfind("PNEZD", 0) == 0;
    if (text && (pnezd || SelectedFilter.rfind("Coordinate", 0) == 0)) {
        try {
            const int32_t group = SelectedGroupID();
            ImportTextFile(file, pnezd, *db_, group < 0 ? 0 : group, this);
        } catch (const std::exception& e) {
            ShowError(e.what());
        }
        ReloadList();
        RefreshTree();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        if (detached_) {
            // Only into this window's list: nothing is written.
            std::ifstream in(file, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), {});
            const auto take = [this](TQVX_Fiducial& p) {
                int32_t group = 0;
                for (const auto& q : points_)
                    if (q->GroupName == p.GroupName) group = q->GroupID;
                // A group name new to this window gets an id below every id in use (negative): detached groups have no row.
                if (group == 0)
                    for (const auto& q : points_) group = std::min(group, q->GroupID - 1);
                auto copy = CopyReferencePoint(db_, p, points_, true);
                if (!copy) return;
                copy->GroupID = group == 0 ? -1 : group;
                points_.push_back(std::move(copy));
            };
            if (IsReferencePointDocument(bytes))
                ParseReferencePointDocument(bytes, file, db_, [&](const std::string& folder, auto& points) {
                    for (auto& p : points) {
                        p->GroupName = folder;
                        take(*p);
                    }
                });
            else
                ParseReferencePointBinary(bytes, file, db_, take);
            // With the program running its manager imports through the reader it was given; else the reader here.
        } else if (TQVX_ProcessManager* m = TQVX_ProcessManager::Current()) {
            m->ImportReferencePoints(file, db_);
        } else {
            ImportReferencePointFile(file, *db_);
        }
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        ShowError(e.what());
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    QApplication::restoreOverrideCursor();
    ReloadList();
    RefreshTree();
}

void TQVX_FiducialTreeForm::DropFrom(TQVX_FiducialTreeForm& source, QTreeWidgetItem* node, QTreeWidgetItem* target) {
    if (check_ || !node) return;
    std::vector<const TQVX_Fiducial*> brought;
    const int level = Level(node);
    if (level == 2) {
        brought.push_back(PointOf(node));
    } else {
        for (int i = 0; i < node->childCount(); ++i) {
            QTreeWidgetItem* c = node->child(i);
            if (level == 1)
                brought.push_back(PointOf(c));
            else
                for (int j = 0; j < c->childCount(); ++j) brought.push_back(PointOf(c->child(j)));
        }
    }
    int32_t last = 0;
    try {
        for (const TQVX_Fiducial* p : brought) {
            if (!p) continue;
            // A point already here by name and group is skipped; a stored copy gets a new PointID from this store.
            auto copy = CopyReferencePoint(db_, *p, points_, detached_);
            if (!copy) continue;
            last = copy->ID;
            points_.push_back(std::move(copy));
        }
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
    changed_ = true;
    // A whole dropped tree selects nothing; a dropped group or point selects the last point brought.
    RefreshTree(level == 0 ? 0 : last);
    if (level == 0) ATreeView->topLevelItem(0)->setExpanded(true);
    (void)target;
}

bool TQVX_FiducialTreeForm::MoveWithin(QTreeWidgetItem* pointNode, QTreeWidgetItem* target) {
    TQVX_Fiducial* p = PointOf(pointNode);
    if (!p || project_ || check_ || !db_ || !target || Level(target) < 1) return false;
    QTreeWidgetItem* group = Level(target) == 2 ? target->parent() : target;
    const int32_t groupId = group->data(0, kGroupRole).toInt();
    if (groupId == p->GroupID) return false;
    for (int i = 0; i < group->childCount(); ++i)
        // Point names are unique within a group.
        if (PointOf(group->child(i))->Name == p->Name) return false;
    p->GroupID = groupId;
    p->GroupName = group->text(0).toStdString();
    p->Write();
    RefreshTree(p->ID);
    return true;
}

// ---------------------------------------------------------------- properties

TQVX_FiducialPropsForm::TQVX_FiducialPropsForm(TXNV_Database* database, QWidget* parent)
    : TQVX_MLang_Form(parent), db_(database) {
    setObjectName("QVX_FiducialPropsForm");
    setWindowTitle("Fiducial properties");
    auto* layout = new QVBoxLayout(this);
    auto* top = new QFormLayout;
    edName = new QLineEdit(this);
    edName->setObjectName("edName");
    top->addRow("Point name ", edName);
    cbRefType = new QComboBox(this);
    cbRefType->setObjectName("cbRefType");
    cbRefType->addItem("Plane and Height", 0);
    cbRefType->addItem("Plane", 1);
    cbRefType->addItem("Height", 2);
    top->addRow("Type", cbRefType);
    layout->addLayout(top);
    pCoordinates = new QWidget(this);
    pCoordinates->setObjectName("pCoordinates");
    auto* cl = new QVBoxLayout(pCoordinates);
    cl->setContentsMargins(0, 0, 0, 0);
    // The frame gets the database only when it is the project's: library points are converted without a project.
    Coordinates = new TQVX_YQVCoordinatesForm(
        db_ == (TQVX_ProcessManager::Current() ? TQVX_ProcessManager::Current()->ProjectDatabase() : nullptr) ? db_ : nullptr,
        pCoordinates);
    cl->addWidget(Coordinates);
    if (Coordinates->pcCoordinates->count() == 0) {
        // No project open: a library point is still typed in WGS 84, earth-centred or geodetic.
        ownEcef_ = std::make_unique<TQVX_YQVCoordSys>();
        ownGeodetic_ = std::make_unique<TQVX_YQVCoordSys>();
        ownEcef_->LoadFromXml("ECEF", "WGS 84", wgs84::GeocentricDefinition());
        ownGeodetic_->LoadFromXml("GEODETIC", "WGS 84", wgs84::GeographicDefinition());
        Coordinates->SetSourceSystems(ownEcef_.get(), ownGeodetic_.get());
    }
    // Room for the rows before the first point is shown: the frame of an
    // empty library has no system yet and would collapse its rows onto each other.
    pCoordinates->setMinimumHeight(std::max(Coordinates->GetPreferredHeight(), 130));
    layout->addWidget(pCoordinates);
    Coordinates->OnRefresh = [this] { ShowSigmas(); };

    pcParametrs = new QTabWidget(this);
    pcParametrs->setObjectName("pcParametrs");
    tsParams = new QWidget;
    tsParams->setObjectName("tsParams");
    tsProps = new QWidget;
    tsProps->setObjectName("tsProps");
    pcParametrs->addTab(tsParams, "Parameters");
    pcParametrs->addTab(tsProps, "Properties");
    const auto triple = [](QGroupBox* box, std::array<QLabel*, 3>& labels, std::array<QLineEdit*, 3>& edits,
                           const char* const names[3], const QString& unit) {
        auto* g = new QHBoxLayout(box);
        for (int i = 0; i < 3; ++i) {
            labels[i] = new QLabel(box);
            edits[i] = new QLineEdit(box);
            edits[i]->setObjectName(names[i]);
            g->addWidget(labels[i]);
            g->addWidget(edits[i]);
        }
        if (!unit.isEmpty()) g->addWidget(new QLabel(unit, box));
    };
    auto* pl = new QVBoxLayout(tsParams);
    gbSigma = new QGroupBox("Sigmas", tsParams);
    gbSigma->setObjectName("gbSigma");
    static const char* const sigmaNames[3] = {"edSX", "edSY", "edSZ"};
    triple(gbSigma, SigmaLabels, SigmaEdits, sigmaNames, "m");
    pl->addWidget(gbSigma);
    auto* sl = new QVBoxLayout(tsProps);
    gbSpeed = new QGroupBox("Speed", tsProps);
    gbSpeed->setObjectName("gbSpeed");
    static const char* const speedNames[3] = {"ceSpeedX", "ceSpeedY", "ceSpeedZ"};
    triple(gbSpeed, SpeedLabels, SpeedEdits, speedNames, "m/year");
    sl->addWidget(gbSpeed);
    grEpoch = new QGroupBox("Epoch", tsProps);
    grEpoch->setObjectName("grEpoch");
    auto* el = new QFormLayout(grEpoch);
    ceEpoch = new QLineEdit(grEpoch);
    ceEpoch->setObjectName("ceEpoch");
    ceRef = new QLineEdit(grEpoch);
    ceRef->setObjectName("ceRef");
    ceRef->setReadOnly(true);
    el->addRow("Calculation", ceEpoch);
    el->addRow("Reference", ceRef);
    sl->addWidget(grEpoch);
    pcParametrs->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    layout->addWidget(pcParametrs);

    ButtonPanel = new QWidget(this);
    OKBtn = new QPushButton("OK", ButtonPanel);
    OKBtn->setObjectName("OKBtn");
    CancelBtn = new QPushButton("Cancel", ButtonPanel);
    CancelBtn->setObjectName("CancelBtn");
    formhelpers::CentredButtons(OKBtn, CancelBtn, ButtonPanel);
    layout->addWidget(ButtonPanel);
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        if (!point_ || !Coordinates->Editable()) return accept();
        if (!StorePoint(point_->GroupID)) return;
        if (OnStored) OnStored(*point_);
        accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    const int language = TQVX_ResStrings::Instance().LangID;
    // 1033 is the English (US) language id; 0 no language chosen.
    gbSigma->setTitle(language == 1033 || language == 0 ? "Sigmas" : Q(GetStr(570)));
    gbSpeed->setTitle(Q(GetStr(582)));
    FormCreated();
}

// The frame goes first: its lists may point at the systems of this window's own.
TQVX_FiducialPropsForm::~TQVX_FiducialPropsForm() { delete pCoordinates; }

void TQVX_FiducialPropsForm::ShowSigmas() {
    // On the XYZ page sigmas and velocity are geocentric; on the other pages they are rotated into north, east and up
    // at the point's latitude and longitude.
    const bool xyz = Coordinates->ActiveKindTab() == 0;
    const std::array<std::string, 3> labels = xyz ? std::array<std::string, 3>{"X", "Y", "Z"}
                                                  : std::array<std::string, 3>{GetStr(267), GetStr(265), text::Trim(GetStr(108))};
    if (!point_) {
        // A new point being typed: the values stay, read by the page they are stored from.
        for (int i = 0; i < 3; ++i) SigmaLabels[i]->setText(Q(labels[i])), SpeedLabels[i]->setText(Q(labels[i]));
        return;
    }
    const std::array<double, 3> sigmas = xyz ? std::array<double, 3>{point_->SX, point_->SY, point_->SZ} : SigmasNEU(*point_);
    const std::array<double, 3> speeds =
        xyz ? std::array<double, 3>{point_->V[0], point_->V[1], point_->V[2]} : VelocityNEU(*point_);
    for (int i = 0; i < 3; ++i) {
        SigmaLabels[i]->setText(Q(labels[i]));
        SpeedLabels[i]->setText(Q(labels[i]));
        // Metres and metres per year to 0.1 mm.
        SigmaEdits[i]->setText(Q(FormatFloatPattern("0.0000", sigmas[i])));
        SpeedEdits[i]->setText(Q(FormatFloatPattern("0.0000", speeds[i])));
    }
}

void TQVX_FiducialPropsForm::ShowPoint(TQVX_Fiducial* point) {
    point_ = point;
    if (!point) {
        // Nothing shown: the fields of a new point, ready to be typed.
        edName->clear();
        for (QLineEdit* e : SigmaEdits) e->setText(Q(FormatFloatPattern("0.0000", 0)));
        for (QLineEdit* e : SpeedEdits) e->setText(Q(FormatFloatPattern("0.0000", 0)));
        ceEpoch->setText(Q(FormatFloatPattern("0.0000", 0)));
        pcParametrs->setTabVisible(1, false);
        ShowSigmas();
        return;
    }
    edName->setText(Q(point->Name));
    TQVX_YQVCoordSys* system = nullptr;
    try {
        system = point->GetCoordSys();
    } catch (const std::exception& e) {
        MessageBoxFmt("%s", {std::string(e.what())}, MsgDlgType::Error, {MsgDlgBtn::OK});
    }
    TXNV_Database* project = TQVX_ProcessManager::Current() ? TQVX_ProcessManager::Current()->ProjectDatabase() : nullptr;
    if (system) Coordinates->SetCoordSys(system, db_ == project, false);
    Coordinates->SetXYZ(point->X, point->Y, point->Z);
    int index = cbRefType->findData(static_cast<int>(point->PointType));
    cbRefType->setCurrentIndex(index < 0 ? 0 : index);
    ceEpoch->setText(Q(FormatFloatPattern("0.0000", point->Epoch)));
    // The epoch the project's coordinates refer to; the velocity carries the point from its own epoch to it.
    ceRef->setText(Q(FormatFloatPattern("0.0000", TQVX_Fiducial::ProjectReferenceEpoch())));
    // Velocity and epoch matter only for a point with an epoch (a point of a moving frame).
    pcParametrs->setTabVisible(1, point->Epoch > 0);
    pCoordinates->setMinimumHeight(std::max(Coordinates->GetPreferredHeight(), 130));
    ShowSigmas();
}

bool TQVX_FiducialPropsForm::CheckName(int32_t pointId, int32_t groupId) {
    if (!db_) return false;
    const std::string error = CheckReferencePointName(*db_, edName->text().toStdString(), pointId, groupId);
    if (error.empty()) return true;
    MessageBoxFmt("%s", {error}, MsgDlgType::Error, {MsgDlgBtn::OK});
    return false;
}

bool TQVX_FiducialPropsForm::StorePoint(int32_t groupId) {
    if (!point_ || !CheckName(point_->ID, groupId) || !Coordinates->CheckConversion()) return false;
    double x, y, z, a, b, c;
    Coordinates->GetXYZ(x, y, z);
    if (std::isnan(x) || !Coordinates->GetSystemCoordinates(a, b, c)) return false;
    double s[3], v[3];
    try {
        for (int i = 0; i < 3; ++i) s[i] = ParseField(SigmaEdits[i]), v[i] = ParseField(SpeedEdits[i]);
        point_->Epoch = ParseField(ceEpoch);
    } catch (const ExceptionQVX& e) {
        MessageBoxFmt("%s", {std::string(e.what())}, MsgDlgType::Error, {MsgDlgBtn::OK});
        return false;
    }
    point_->Name = text::Trim(edName->text().toStdString());
    point_->GroupID = groupId;
    point_->GroupName.clear();
    // EX, EY, EZ keep the coordinates as entered in the point's own system, X, Y, Z their ECEF form (m).
    point_->EX = a, point_->EY = b, point_->EZ = c;
    point_->X = x, point_->Y = y, point_->Z = z;
    if (Coordinates->ActiveKindTab() == 0) {
        point_->SX = s[0], point_->SY = s[1], point_->SZ = s[2];
        std::copy(v, v + 3, point_->V);
    } else {
        // North, east, up sigmas become the full XYZ covariance at the point's position; a sign typed by mistake is dropped.
        SetSigmasFromNEU(*point_, std::fabs(s[0]), std::fabs(s[1]), std::fabs(s[2]));
        SetVelocityFromNEU(*point_, v[0], v[1], v[2]);
    }
    point_->PointType = static_cast<uint8_t>(cbRefType->currentIndex() < 0 ? 0 : cbRefType->currentData().toInt());
    if (TQVX_YQVCoordSys* system = Coordinates->CurrentSystem())
        // The point keeps the definition of its system (as a COORDSYS element) so that EX, EY, EZ can be read back later.
        point_->SetCoordSysText(WriteCoordSysXml(*system, ""));
    return true;
}

void TQVX_FiducialPropsForm::SetEditable(bool editable) {
    Coordinates->SetEditable(editable);
    edName->setReadOnly(!editable);
    cbRefType->setEnabled(editable);
    tsParams->setEnabled(editable);
    for (QLineEdit* e : SpeedEdits) e->setReadOnly(!editable);
    ceEpoch->setReadOnly(!editable);
}

void ShowFiducialProperties(TQVX_Fiducial& point, TXNV_Database* project, QWidget* parent) {
    TQVX_FiducialPropsForm form(project, parent);
    form.SetEditable(false);
    form.ShowPoint(&point);
    form.exec();
}

// ---------------------------------------------------------------- library editor

TQVX_FiducialForm::TQVX_FiducialForm(TXNV_Database* param, TXNV_Database* project, QWidget* parent)
    : TQVX_MLang_Form(parent), param_(param) {
    setObjectName("QVX_FiducialForm");
    setWindowTitle("Fiducial points");
    auto* layout = new QVBoxLayout(this);
    auto* split = new QSplitter(this);
    auto* treePanel = new QWidget(split);
    treePanel->setObjectName("TreePanel");
    auto* tl = new QVBoxLayout(treePanel);
    tl->setContentsMargins(0, 0, 0, 0);
    pcFiducial = new QTabWidget(treePanel);
    pcFiducial->setObjectName("pcFiducial");
    Tree = new TQVX_FiducialTreeForm(param, false, "", false, false);
    Tree->setWindowFlags(Qt::Widget);
    pcFiducial->addTab(Tree, "Reference List");
    try {
        CoordSystems = new TQVX_YQVCoordSysForm(0, false);
        CoordSystems->setWindowFlags(Qt::Widget);
        CoordSystems->PopupEnabled = false;
        pcFiducial->addTab(CoordSystems, "Coordinate Systems");
    } catch (const std::exception&) {
        CoordSystems = nullptr;  // without the CRS database the tab stays away
    }
    tl->addWidget(pcFiducial);
    auto* right = new QWidget(split);
    right->setObjectName("pProperties");
    auto* rl = new QVBoxLayout(right);
    Props = new TQVX_FiducialPropsForm(param, right);
    Props->setWindowFlags(Qt::Widget);
    Props->ButtonPanel->hide();
    rl->addWidget(Props);
    auto* buttons = new QHBoxLayout;
    const auto button = [&](const char* name, const std::string& caption) {
        auto* b = new QPushButton(Q(caption), right);
        b->setObjectName(name);
        buttons->addWidget(b);
        return b;
    };
    btnAdd = button("btnAdd", "Add point");
    btnEdit = button("btnEdit", GetStr(243));
    btnDelete = button("btnDelete", "Delete point");
    btnImport = button("btnImport", "Import");
    btnExport = button("btnExport", "Export");
    rl->addLayout(buttons);
    rl->addStretch();
    split->addWidget(treePanel);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    layout->addWidget(split);
    auto* panel = new QWidget(this);
    OKBtn = new QPushButton("OK", panel);
    OKBtn->setObjectName("OKBtn");
    CancelBtn = new QPushButton("Cancel", panel);
    CancelBtn->setObjectName("CancelBtn");
    formhelpers::CentredButtons(OKBtn, CancelBtn, panel);
    layout->addWidget(panel);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnAdd, &QPushButton::clicked, this, [this] { AddClick(); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { EditClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteClick(); });
    connect(btnImport, &QPushButton::clicked, this, [this] { ImportClick(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { ExportClick(); });
    Tree->OnSelectionChanged = [this] { Synchronize(); };
    Tree->ExportHandler = [this] { ExportClick(); };
    Tree->DeleteHandler = [this] { DeleteClick(); };
    if (CoordSystems)
        CoordSystems->OnSelectionChanged = [this] {
            // In edit mode a system chosen in the tree becomes the system of the point being edited.
            if (editMode_) Props->Coordinates->SetSource(CoordSystems);
        };
    SelectSaveFileName = [this](const std::string& filter) {
        return QFileDialog::getSaveFileName(this, "Export", {}, Q(filter), nullptr, QFileDialog::DontConfirmOverwrite)
            .toStdString();
    };
    ChooseExportPoints = [this](const std::string&) -> std::string {
        TQVX_FiducialExportForm choose(param_, this);
        return choose.exec() == QDialog::Accepted ? choose.CheckedPointIDs() : std::string();
    };
    (void)project;
    resize(900, 560);
    Tree->SelectFirstPoint();
    Synchronize();
    FormCreated();
}

TQVX_FiducialForm::~TQVX_FiducialForm() = default;

void TQVX_FiducialForm::Synchronize() {
    if (importing_) return;
    TQVX_Fiducial* p = Tree->SelectedPoint();
    // Another point chosen while editing ends the edit without storing it.
    if (p != shown_ || !shown_) {
        if (editMode_ && shown_ && p != shown_) LeaveEditMode();
        // A new point being typed keeps its fields while a group is added or chosen for it.
        const bool typing = editMode_ && !shown_ && !p;
        shown_ = p;
        if (!typing) Props->ShowPoint(p);
    }
    Props->SetEditable(editMode_);
    UpdateButtons();
}

void TQVX_FiducialForm::UpdateButtons() {
    btnAdd->setEnabled(editMode_);
    btnEdit->setEnabled(editMode_ ? shown_ != nullptr : true);
    btnDelete->setEnabled(editMode_ || shown_);
    btnImport->setEnabled(!editMode_);
    btnExport->setEnabled(!editMode_);
}

void TQVX_FiducialForm::LeaveEditMode() {
    editMode_ = false;
    btnEdit->setText(Q(GetStr(243)));
    btnDelete->setText(Q(GetStr(259)));
    Tree->miDelete->setText(Q(GetStr(259)));
    Props->SetEditable(false);
    Props->ShowPoint(shown_);
    UpdateButtons();
}

void TQVX_FiducialForm::EditClick() {
    if (!editMode_) {
        editMode_ = true;
        // In edit mode "Edit" becomes "Save" (UI 363) and "Delete" becomes "Cancel" (UI 116).
        btnEdit->setText(Q(GetStr(363)));
        btnDelete->setText(Q(GetStr(116)));
        Tree->miDelete->setText(Q(GetStr(116)));
        Props->SetEditable(true);
        UpdateButtons();
        return;
    }
    if (!shown_) return;
    const int32_t group = Tree->SelectedGroupID();
    if (!Props->StorePoint(group < 0 ? shown_->GroupID : group)) return;
    shown_->Write();
    const int32_t id = shown_->ID;
    LeaveEditMode();
    Tree->ReloadList();
    shown_ = nullptr;
    Tree->RefreshTree(id);
    Synchronize();
}

void TQVX_FiducialForm::AddClick() {
    if (!editMode_) return EditClick();
    if (Tree->GroupCount() == 0) {
        // UI 691: a point needs a group; 692: no group selected.
        MessageBoxFmt("%s", {GetStr(691)}, MsgDlgType::Error, {MsgDlgBtn::OK});
        return;
    }
    const int32_t group = Tree->SelectedGroupID();
    if (group < 0) {
        MessageBoxFmt("%s", {GetStr(692)}, MsgDlgType::Error, {MsgDlgBtn::OK});
        return;
    }
    if (!Props->CheckName(0, group)) return;
    auto point = std::make_unique<TQVX_Fiducial>(param_);
    // The new point takes the fields as typed (showing it would clear them);
    // refused, the fields stay for the user to mend.
    TQVX_Fiducial* shown = Props->Point();
    Props->SetPoint(point.get());
    if (!Props->StorePoint(group)) {
        Props->SetPoint(shown);
        return;
    }
    // ID -1 makes Write insert a row; the store assigns the PointID.
    point->ID = -1;
    point->Write();
    const int32_t id = point->ID;
    LeaveEditMode();
    Tree->ReloadList();
    shown_ = nullptr;
    Tree->RefreshTree(id);
    Synchronize();
}

void TQVX_FiducialForm::DeleteClick() {
    if (editMode_) return LeaveEditMode();
    if (!shown_) return;
    if (MessageBoxFmt("%s", {GetStr(242) + " \"" + text::Trim(shown_->Name) + "\"?"}, MsgDlgType::Confirmation,
                      {MsgDlgBtn::Yes, MsgDlgBtn::No}) != mrYes)
        return;
    DeleteStorePoint(*param_, shown_->ID);
    shown_ = nullptr;
    Tree->ReloadList();
    Tree->RefreshTree();
    Tree->SelectFirstPoint();
    Synchronize();
}

void TQVX_FiducialForm::ImportClick() {
    importing_ = true;
    // The tree is rebuilt while the import runs: selections in it are not followed until it is done.
    Tree->setEnabled(false);
    shown_ = nullptr;
    Tree->Import();
    Tree->setEnabled(true);
    importing_ = false;
    Synchronize();
}

void TQVX_FiducialForm::ExportClick() {
    const std::string ids = ChooseExportPoints("");
    if (ids.empty()) return;
    std::string file = SelectSaveFileName("QVX files (*.qvx)");
    if (file.empty()) return;
    if (std::filesystem::path(file).extension().empty()) file += ".qvx";
    if (std::filesystem::exists(file) &&
        MessageBoxFmt(GetStr(100), {file}, MsgDlgType::Confirmation, {MsgDlgBtn::Yes, MsgDlgBtn::No}) != mrYes)
        return;
    try {
        ExportReferencePointFile(file, *param_, ParsePointIdList(ids));
    } catch (const std::exception& e) {
        MessageBoxFmt("%s", {std::string(e.what())}, MsgDlgType::Error, {MsgDlgBtn::OK});
    }
}

void TQVX_FiducialForm::accept() {
    if (editMode_ && shown_) {
        EditClick();
        // A point that does not validate keeps the dialog open in edit mode.
        if (editMode_) return;
    }
    TQVX_MLang_Form::accept();
}

// ---------------------------------------------------------------- export choice

TQVX_FiducialExportForm::TQVX_FiducialExportForm(TXNV_Database* param, QWidget* parent) : TQVX_MLang_Form(parent) {
    setObjectName("QVX_FiducialExportForm");
    setWindowTitle("Fiducial points");
    auto* layout = new QVBoxLayout(this);
    Tree = new TQVX_FiducialTreeForm(param, false, "", true, false, this);
    Tree->setWindowFlags(Qt::Widget);
    layout->addWidget(Tree);
    auto* panel = new QWidget(this);
    auto* ok = new QPushButton("OK", panel);
    ok->setObjectName("OKBtn");
    auto* cancel = new QPushButton("Cancel", panel);
    cancel->setObjectName("CancelBtn");
    formhelpers::CentredButtons(ok, cancel, panel);
    layout->addWidget(panel);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(360, 480);
    FormCreated();
}

}  // namespace qvx
