// The loop test: rebuild the loops with their blunder passes, enable the
// solutions of good loops and disable the others, estimate a robust RMS of
// the closures per edge, and enable again every disabled solution that
// closes a triangle with two others within three times that RMS. And the
// disabling of the solutions whose edges the adjustment found blunders.
#pragma once

#include "adjustment/Loops.h"

#include <functional>
#include <string>
#include <vector>

namespace qvx {

class TQVX_ProjectProperties;

struct TLoopTestResult {
    adj::Vec3 rms{0, 0, 0};  // per edge, in the judging frame
    int loops = 0, excluded = 0;
    int components = 0;                        // sub-networks with loops
    std::vector<std::string> disabledByLoops;  // the blunders the loop passes found, by name
    std::vector<int32_t> disabled;             // every solution left disabled at the end
    // Groups of solutions in exactly the same loops (none of them disabled), by name and id.
    std::vector<std::vector<std::string>> suspects;
    std::vector<int32_t> suspectIDs;
    std::string error;  // a solution the test cannot judge (nothing changed then)
    // What the test did, in the words shown to the user.
    std::string Summary() const;
};

// Vectors in the local frame of the legacy system 744 (its central
// meridian through the origin): the frame coordinates of begin + vector
// less those of the begin point, as east, north, height. Without the
// system the east-north-up rotation at the origin.
TVectorFrame LegacyLocalFrame(TXNV_Database* paramDb, const adj::Vec3& origin);

// onEnable reports every EnableForAdjust the test sets (the processing
// manager's solution objects follow it).
TLoopTestResult RunLoopTest(TXNV_Database& db, TXNV_Database* paramDb, const TQVX_ProjectProperties& props,
                            const std::function<void(int32_t, bool)>& onEnable = {});
// The robust RMS of the Loop rows: the worst loop excluded until none is beyond 3 RMS.
TLoopTestResult RobustLoopRms(TXNV_Database& db);
// The same of closures given (LoopID, closure, edge count), in row order.
TLoopTestResult RobustLoopRms(const std::vector<TQVX_AdjustManager::TJudgedClosure>& loops);
// Clears EnableForAdjust of the enabled static solutions whose Net edge is a blunder.
int DisableBlunders(TXNV_Database& db, const std::function<void(int32_t, bool)>& onEnable = {});

}  // namespace qvx
