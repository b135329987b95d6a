/*
 * Holds the tree that the builders fill: a node owns its children and points back to its parent.
 * Nodes live on the heap, so references from Add and Insert survive later inserts and sorting, but
 * not the removal of the node or an ancestor.
 */
#include "views/TreeNode.h"

#include <algorithm>
#include <cctype>

namespace qvx {

TQVX_TreeNode& TQVX_TreeNode::Add(std::string caption, int image, NodeRole role) {
    return Insert(Children.size(), std::move(caption), image, role);
}

// An index past the end appends.
TQVX_TreeNode& TQVX_TreeNode::Insert(size_t index, std::string caption, int image, NodeRole role) {
    auto node = std::make_unique<TQVX_TreeNode>();
    node->Caption = std::move(caption);
    node->Image = image;
    node->Role = role;
    node->Parent = this;
    TQVX_TreeNode& result = *node;
    Children.insert(Children.begin() + static_cast<std::ptrdiff_t>(std::min(index, Children.size())), std::move(node));
    return result;
}

void TQVX_TreeNode::Remove(const TQVX_TreeNode* child) {
    std::erase_if(Children, [child](const auto& c) { return c.get() == child; });
}

int TQVX_TreeNode::Level() const {
    int level = 0;
    for (const TQVX_TreeNode* p = Parent; p; p = p->Parent) ++level;
    return level;
}

// The bytes are compared as unsigned char because std::tolower is undefined for negative values,
// which bytes above 127 can be.
bool CaptionLess(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
}

// Stable, so nodes with equal captions keep the order in which they were added.
void TQVX_TreeNode::SortChildren() {
    std::stable_sort(Children.begin(), Children.end(),
                     [](const auto& a, const auto& b) { return CaptionLess(a->Caption, b->Caption); });
}

// Depth first, parents before children; a null object matches the first node that has none.
TQVX_TreeNode* FindTreeNode(TQVX_TreeNode& root, const TQVX_Feature* object) {
    if (root.Object == object) return &root;
    for (auto& c : root.Children)
        if (TQVX_TreeNode* n = FindTreeNode(*c, object)) return n;
    return nullptr;
}

}  // namespace qvx
