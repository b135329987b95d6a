// The frame the docked tree windows share: the read-only tree, its context
// menu shown by code, the speed buttons built from the menu's visible
// entries under the tree, the whole-tree rebuild that keeps the expansion
// state, and click handling whose exceptions rebuild the tree instead of
// reaching the user.
#pragma once

#include "MLangForm.h"
#include "views/TreeNode.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QPoint;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qvx {

class TQVX_ProcessManager;
class TQVX_Feature;

// The trees' "Report": the report kinds to write, each with the objects of
// its item list, in order; the main window installs the report manager.
using TreeReportRequest = std::vector<std::pair<int, std::vector<TQVX_Feature*>>>;
using TreeReportCommand = std::function<void(const TreeReportRequest&)>;

class TQVX_NodeTreeForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    TQVX_NodeTreeForm(TQVX_ProcessManager& manager, QWidget* parent);
    ~TQVX_NodeTreeForm() override;

    // The selected item's node (none without a selection).
    TQVX_TreeNode* SelectedNode() const;
    // Whether the speed buttons are wanted (the program option).
    bool UseButtonPanel = true;
    // False where a dialog embeds the tree as a picker: no context menu.
    bool ShowsMenu = true;

    QTreeWidget* ATreeView;
    QMenu* pmTree;
    // Shows an object (solution, record set, triangle) on the height-profile page.
    std::function<void(TQVX_Feature*)> ProfileCommand;
    QWidget* ButtonPanel;

    // This tree's commands for one object, copied into another window's menu
    // (the map's object menu): the object's node is selected and the menu
    // updated for it; each copy selects that node again before its command
    // runs, so every item acts on its own object. Nothing when the tree has
    // no node of the object.
    virtual void AddObjectCommands(const TQVX_Feature& object, QMenu& item);
    // Copies of the visible entries of source (sub-menus with their entries)
    // appended to target; a copy runs before() first, its command only when
    // that answers true, and after() last.
    static void CopyVisibleItems(const QMenu& source, QMenu& target, const std::function<bool()>& before,
                                 const std::function<void()>& after = {});

protected:
    // Replaces the shown tree by these roots (owned from now on).
    void ShowNodes(std::vector<std::unique_ptr<TQVX_TreeNode>> roots);
    // One root or none (no project).
    void ShowRoot(std::unique_ptr<TQVX_TreeNode> root);
    // The first shown root; none when the tree is empty.
    TQVX_TreeNode* RootNode() const { return roots_.empty() ? nullptr : roots_.front().get(); }
    // The open project's time display mode.
    int ProjectTimeMode() const;
    // Updates the menu for the selected node; the panel follows.
    virtual void UpdateMenu() = 0;
    virtual void Rebuild() = 0;
    // A click on a node (it is the selection now), before the menu follows it.
    virtual void NodeClicked(TQVX_TreeNode* /*node*/) {}
    // True when another window's menu stands for the node (this tree's own
    // menu then neither follows nor pops up); at is the global mouse position.
    virtual bool MenuHandedOver(TQVX_TreeNode* /*node*/, bool /*right*/, const QPoint& /*at*/) { return false; }
    // Selects the first node whose object has that kind and id; false when there is none.
    bool SelectNodeOf(uint8_t kind, int32_t id);
    // Runs a click or key handler; an exception rebuilds the tree.
    void Guarded(const std::function<void()>& handler);

public:
    // Builds the button panel again (after the Button panel setting changed).
    void RebuildButtons();

protected:
    void ClearButtons();
    QAction* AddItem(const char* name, const QString& caption, std::function<void()> handler, QMenu* menu = nullptr);

    TQVX_ProcessManager& manager_;

private:
    void MouseReleased(QTreeWidgetItem* item, bool right, const QPoint& at);
    std::vector<std::unique_ptr<TQVX_TreeNode>> roots_;
    std::vector<QToolButton*> buttons_;
};

}  // namespace qvx
