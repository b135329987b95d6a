// Shows a node tree in a QTreeWidget (each item keeps its node), and keeps
// the expansion state of a tree over a rebuild by caption and level.
#pragma once

#include "views/TreeNode.h"

#include <QHash>
#include <QString>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace qvx {

// The node behind an item; none for an item that was not filled from one.
TQVX_TreeNode* NodeOfItem(const QTreeWidgetItem* item);
// The menu image number of an item's node (-1 without one).
int ImageOfItem(const QTreeWidgetItem* item);

void FillTreeWidget(QTreeWidget& tree, const std::vector<TQVX_TreeNode*>& roots);
// Shows a node added to a shown tree (with its children) at its place among
// its parent's children; the item, or none when the parent is not shown.
QTreeWidgetItem* InsertNodeItem(QTreeWidget& tree, TQVX_TreeNode& node);
// The item that shows the node; none when absent.
QTreeWidgetItem* ItemOfNode(const QTreeWidget& tree, const TQVX_TreeNode* node);

// The expansion state of a shown tree by caption: the first item, depth
// first, of each caption gives its level and whether it was expanded.
struct TTreeExpansion {
    struct TKept {
        int Level = -1;  // none remembered yet
        bool Expanded = false;
    };
    QHash<QString, TKept> Kept;
};
TTreeExpansion SaveTreeExpansion(const QTreeWidget& tree);
// FillTreeWidget, each node then taking the state of the first remembered
// item of its caption when that one had the same level.
void FillTreeWidget(QTreeWidget& tree, const std::vector<TQVX_TreeNode*>& roots, const TTreeExpansion& state);
// The first item, depth first, whose node carries the object.
QTreeWidgetItem* FindTreeNode(const QTreeWidget& tree, const TQVX_Feature* object);

}  // namespace qvx
