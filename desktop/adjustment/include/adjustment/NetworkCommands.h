// What the network commands of the site tree do to the project tables: the
// deletion of every adjustment result (sites and stops released from their
// nodes, their earlier snapping restored), and the status text of the edge
// table.
#pragma once

#include "core/ProgramDatabase.h"

#include <string>

namespace qvx {

// Empties Net, Node, Loop and LoopEdges and the sites' ellipses in one
// transaction; stops snapped to nodes become stand-alone, sites snapped to
// nodes take back their earlier snap type and SnapID, and sites snapped to a
// reference point its position at the reference epoch. The caller reloads
// the manager's lists and positions.
void DeleteNetworkResults(TXNV_Database& db);

// Stops snapped to network nodes become stand-alone again (before the stop
// network is adjusted anew).
void ReleaseStopsFromNodes(TXNV_Database& db);

// Every static solution takes part in the adjustment again.
void EnableAllSolutionsForAdjust(TXNV_Database& db);

// "Record 1 from2 12 345 (0)": the current row (1-based) of count rows and
// the selected rows; "No records (0)" without rows. From 1000 on numbers
// are grouped by blanks.
std::string EdgeTableStatus(int current, int count, int selected);

}  // namespace qvx
