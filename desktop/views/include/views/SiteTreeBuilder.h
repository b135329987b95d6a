// The nodes of the site tree: the network (sites with their record sets,
// reference points, edges by adjustment status, loops), the stop-and-go
// record sets with their stops, the kinematic triangles and the stand-alone
// positions under their receivers.
#pragma once

#include "views/TreeNode.h"

#include <memory>
#include <string>
#include <vector>

namespace qvx {

class TQVX_ProcessManager;

struct RSiteTreeOptions {
    bool Compact = false;
    std::string Caption;  // replaces "Network", "Kinematic" and "Positions", never "Stop"
    int Part = 0;         // 0 all, 4 network, 1 stops, 7 triangles, 11 positions
    int TimeMode = 0;
};

// The site picture by snap state.
int SiteImage(int snapType);

// What a click on a node shows: the objects highlighted on the map (the
// highlight is cleared first; none leaves it empty), the object handed on
// to the height profile, and for a record set under a site that the source
// tree selects it instead.
struct RSiteTreeClick {
    std::vector<TQVX_Feature*> Highlight;
    TQVX_Feature* Object = nullptr;
    bool SourceRecordset = false;
};
RSiteTreeClick SiteTreeClick(const TQVX_TreeNode& node);

// The roots of the tree (several at level 0); empty without an open project.
std::vector<std::unique_ptr<TQVX_TreeNode>> BuildSiteTree(const TQVX_ProcessManager& manager, const RSiteTreeOptions& options);

}  // namespace qvx
