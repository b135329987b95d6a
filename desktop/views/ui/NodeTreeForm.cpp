/*
 * Shows a tree of owned nodes and keeps one menu, pmTree, in step with the selected node. A click
 * passes through MouseReleased, which tells the derived class, refreshes the menu through its
 * UpdateMenu, builds the buttons from that menu and, on a right click, pops it up. The same menu
 * can be copied into another window's menu for a given object. The tree items lead to nodes held
 * in roots_, so the items and the roots are replaced together in ShowNodes.
 */
#include "NodeTreeForm.h"

#include "MenuPopup.h"
#include "OtherFunctionUi.h"
#include "TreeWidgetFill.h"
#include "core/Exceptions.h"
#include "core/MessageDialog.h"
#include "processing/ProcessManager.h"
#include "project/Feature.h"
#include "project/ProjectProperties.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qvx {

TQVX_NodeTreeForm::TQVX_NodeTreeForm(TQVX_ProcessManager& manager, QWidget* parent) : TQVX_MLang_Form(parent), manager_(manager) {
    // A dialog is a window of its own by default; the plain widget flag lets it sit inside its
    // parent.
    setWindowFlags(Qt::Widget);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ATreeView = new QTreeWidget(this);
    ATreeView->setObjectName("ATreeView");
    ATreeView->setHeaderHidden(true);
    ATreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ATreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(ATreeView);
    ButtonPanel = new QWidget(this);
    ButtonPanel->setObjectName("ButtonPanel");
    ButtonPanel->setFixedHeight(28);
    ButtonPanel->hide();
    layout->addWidget(ButtonPanel);
    pmTree = new QMenu(this);
    pmTree->setObjectName("pmTree");
    connect(ATreeView, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { MouseReleased(item, false, {}); });
    connect(ATreeView, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QTreeWidgetItem* item = ATreeView->itemAt(at);
        if (!item) return;  // a right click on empty space does nothing
        // Made current first, because SelectedNode, and with it the menu, goes by the current
        // item.
        ATreeView->setCurrentItem(item);
        MouseReleased(item, true, ATreeView->viewport()->mapToGlobal(at));
    });
    // Group pictures follow the expansion.
    auto flip = [](QTreeWidgetItem* item) {
        // The state is written to the node as well as shown. Only pictures 14 (collapsed) and 15
        // (expanded) are swapped; a node with another picture keeps it.
        if (TQVX_TreeNode* n = NodeOfItem(item)) {
            n->Expanded = item->isExpanded();
            if (n->Image == 14 || n->Image == 15) n->Image = n->Expanded ? 15 : 14;
        }
    };
    connect(ATreeView, &QTreeWidget::itemExpanded, this, flip);
    connect(ATreeView, &QTreeWidget::itemCollapsed, this, flip);
}

TQVX_NodeTreeForm::~TQVX_NodeTreeForm() { ClearButtons(); }

TQVX_TreeNode* TQVX_NodeTreeForm::SelectedNode() const { return NodeOfItem(ATreeView->currentItem()); }

void TQVX_NodeTreeForm::ShowNodes(std::vector<std::unique_ptr<TQVX_TreeNode>> roots) {
    ATreeView->setUpdatesEnabled(false);
    // Must be read before the clear below, while the old items still exist.
    const auto state = SaveTreeExpansion(*ATreeView);
    ClearButtons();
    // The items go before roots_ is replaced, since that assignment destroys the old nodes to
    // which the items lead.
    ATreeView->clear();
    roots_ = std::move(roots);
    std::vector<TQVX_TreeNode*> shown;
    for (auto& r : roots_) shown.push_back(r.get());
    FillTreeWidget(*ATreeView, shown, state);
    // The first root is opened whatever the saved state says about it.
    if (ATreeView->topLevelItemCount() > 0) ATreeView->topLevelItem(0)->setExpanded(true);
    ATreeView->setUpdatesEnabled(true);
}

void TQVX_NodeTreeForm::ShowRoot(std::unique_ptr<TQVX_TreeNode> root) {
    std::vector<std::unique_ptr<TQVX_TreeNode>> roots;
    // A null root leaves the list empty, so ShowNodes then shows an empty tree.
    if (root) roots.push_back(std::move(root));
    ShowNodes(std::move(roots));
}

int TQVX_NodeTreeForm::ProjectTimeMode() const { return manager_.Properties() ? manager_.Properties()->TimeMode : 0; }

void TQVX_NodeTreeForm::Guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const ExcCancelledByUser&) {
        // A cancelled command rebuilds without a message: the user already knows why it stopped.
        Rebuild();
    } catch (const std::exception& e) {
        // The tree comes back as the project now is, and the user learns why
        // the command did nothing.
        Rebuild();
        MessageBoxFmt("%s", {std::string(e.what())}, MsgDlgType::Error, {MsgDlgBtn::OK});
    }
}

// The order matters. NodeClicked runs first so that the menu reflects what it changed; a menu
// handed over to another window ends the handling before pmTree is touched; the buttons are built
// from the updated menu; and the pop-up comes last, showing the same entries. An item without a
// node still updates the menu.
void TQVX_NodeTreeForm::MouseReleased(QTreeWidgetItem* item, bool right, const QPoint& at) {
    Guarded([&] {
        TQVX_TreeNode* n = NodeOfItem(item);
        if (n) NodeClicked(n);
        if (n && MenuHandedOver(n, right && ShowsMenu, at)) return;
        UpdateMenu();
        RebuildButtons();
        if (right && ShowsMenu) PopupMenu(*pmTree, at);
    });
}

// Searches depth first, parents before their children, and stops at the first match. Kind and ID
// must both agree. Without a match the selection stays as it was. Setting the current item emits
// no itemClicked, so neither NodeClicked nor the menu update follows; callers that need the menu
// call UpdateMenu themselves.
bool TQVX_NodeTreeForm::SelectNodeOf(uint8_t kind, int32_t id) {
    QTreeWidgetItem* found = nullptr;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        if (found) return;
        if (const TQVX_TreeNode* n = NodeOfItem(item); n && n->Object && n->Object->Kind == kind && n->Object->ID == id) {
            found = item;
            return;
        }
        for (int i = 0; i < item->childCount() && !found; ++i) walk(item->child(i));
    };
    for (int i = 0; i < ATreeView->topLevelItemCount() && !found; ++i) walk(ATreeView->topLevelItem(i));
    if (!found) return false;
    ATreeView->setCurrentItem(found);
    return true;
}

void TQVX_NodeTreeForm::CopyVisibleItems(const QMenu& source, QMenu& target, const std::function<bool()>& before,
                                         const std::function<void()>& after) {
    for (QAction* a : source.actions()) {
        // Visibility is judged now, at copying time; entries that UpdateMenu hides for this node
        // never reach the target.
        if (!a->isVisible()) continue;
        if (a->isSeparator()) {
            target.addSeparator();
            continue;
        }
        if (a->menu()) {
            auto* sub = target.addMenu(a->icon(), a->text());
            sub->setObjectName(a->menu()->objectName());
            // The entry that opens the sub-menu takes the name of the source entry, or that of the
            // source menu if the entry has none.
            sub->menuAction()->setObjectName(a->objectName().isEmpty() ? a->menu()->objectName() : a->objectName());
            sub->menuAction()->setEnabled(a->isEnabled());
            CopyVisibleItems(*a->menu(), *sub, before, after);
            continue;
        }
        QAction* copy = target.addAction(a->icon(), a->text());
        copy->setObjectName(a->objectName());
        copy->setEnabled(a->isEnabled());
        copy->setCheckable(a->isCheckable());
        copy->setChecked(a->isChecked());
        copy->setData(a->data());
        // The source may be gone when the copy runs: the menu can outlive a rebuild.
        QPointer<QAction> from(a);
        // With the source action as context, Qt drops the connection when that action is
        // destroyed, and a copy left behind then triggers nothing.
        QObject::connect(copy, &QAction::triggered, a, [from, before, after] {
            if (from && (!before || before())) from->trigger();
            if (after) after();
        });
    }
}

void TQVX_NodeTreeForm::AddObjectCommands(const TQVX_Feature& object, QMenu& item) {
    // Kind and ID are copied out because the commands run later, when the object passed in may no
    // longer exist.
    const uint8_t kind = object.Kind;
    const int32_t id = object.ID;
    if (!SelectNodeOf(kind, id)) return;
    UpdateMenu();
    CopyVisibleItems(*pmTree, item, [this, kind, id] {
        // The user may have selected another node since the menu was filled, so the node is looked
        // up afresh. If it has gone, false keeps the command from running.
        if (!SelectNodeOf(kind, id)) return false;
        UpdateMenu();
        return true;
    });
}

void TQVX_NodeTreeForm::ClearButtons() {
    ClearButtonList(buttons_);
    ButtonPanel->hide();
}

// Reads the entries of pmTree, so it belongs after UpdateMenu whenever the selection has changed.
void TQVX_NodeTreeForm::RebuildButtons() { BuildButtonPanel(buttons_, *ButtonPanel, *pmTree, UseButtonPanel); }

// Without a menu the entry goes into pmTree. An exception from the handler ends in a message box
// here and, unlike in Guarded, does not rebuild the tree.
QAction* TQVX_NodeTreeForm::AddItem(const char* name, const QString& caption, std::function<void()> handler, QMenu* menu) {
    QAction* a = (menu ? menu : pmTree)->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, handler = std::move(handler)] {
        try {
            handler();
        } catch (const std::exception& e) {
            MessageBoxFmt("%s", {std::string(e.what())}, MsgDlgType::Error, {MsgDlgBtn::OK});
        }
    });
    return a;
}

}  // namespace qvx
