// The nodes of the vector tree: vectors by the day of their begin in the
// project's time mode, under the node of their first record set, with their
// solutions below them.
#pragma once

#include "views/TreeNode.h"

#include <memory>
#include <string>

namespace qvx {

class TQVX_ProcessManager;
class TQVX_Vector;

struct RVectorTreeOptions {
    bool SolvedOnly = false;
    std::string Caption;  // empty: "Vectors"
    int KindFilter = 0;   // 0 all, 1 static only, 2 kinematic and stop-and-go only
    int TimeMode = 0;
};

// 1 when either record set is kinematic, else 2 when either is stop and go,
// else 0; 0 when a record set is missing.
int VectorKind(const TQVX_Vector& vector);

// The tree; none without an open project.
std::unique_ptr<TQVX_TreeNode> BuildVectorTree(const TQVX_ProcessManager& manager, const RVectorTreeOptions& options);

}  // namespace qvx
