// The plain node tree that the source, site and vector trees are built as:
// captions, image numbers of the menu image list, the object or marker a
// node carries and its role, so the windows only show it and route commands.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qvx {

class TQVX_Feature;
class TQVX_FileHeader;

// What a node stands for; the windows decide their menus by it.
enum class NodeRole : uint8_t {
    Root,
    DayGroup,
    ReceiverGroup,
    Recordset,
    Stop,
    SitesGroup,
    Site,
    SiteRecordset,
    ReferencePointsGroup,
    ReferencePoint,
    EdgesGroup,
    EdgeStatusGroup,
    Edge,
    LoopsGroup,
    Loop,
    StopRoot,
    KinematicRoot,
    Triangle,
    PositionsRoot,
    PositionReceiver,
    Position,
    FirstRecordset,
    Vector,
    Solution,
    SngSolution,
};

struct TQVX_TreeNode {
    std::string Caption;
    int Image = -1;
    // The state picture (vector kinds and solution engines); -1 none.
    int StateImage = -1;
    // A day number, a marker or a receiver id.
    int64_t Data = 0;
    NodeRole Role = NodeRole::Root;
    TQVX_Feature* Object = nullptr;
    const TQVX_FileHeader* Header = nullptr;
    bool Expanded = false;
    // The object has no position: the map neither draws nor counts it, and the tree says so.
    bool NoPosition = false;
    TQVX_TreeNode* Parent = nullptr;
    std::vector<std::unique_ptr<TQVX_TreeNode>> Children;

    TQVX_TreeNode& Add(std::string caption, int image, NodeRole role);
    TQVX_TreeNode& Insert(size_t index, std::string caption, int image, NodeRole role);
    void Remove(const TQVX_TreeNode* child);
    int Level() const;
    size_t Count() const { return Children.size(); }
    // Children in alphabetical order of caption, without regard to case.
    void SortChildren();
    // Every node below (and with) this one, depth first.
    template <class F>
    void ForEach(F&& f) {
        f(*this);
        for (auto& c : Children) c->ForEach(f);
    }
};

// The first node, depth first, that carries the object; none when absent.
TQVX_TreeNode* FindTreeNode(TQVX_TreeNode& root, const TQVX_Feature* object);

// A caption comparison without regard to ASCII case (the trees' sort order).
bool CaptionLess(const std::string& a, const std::string& b);

}  // namespace qvx
