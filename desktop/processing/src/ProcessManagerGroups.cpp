// The map's group commands on all selected objects of one type: fixed sites
// let go, static vectors inverted, solutions put into or out of the
// adjustment. Rows change in one transaction; memory follows the commit.
#include "processing/ProcessManager.h"
#include "ManagerSql.h"
#include "core/ProgramMessages.h"
#include "project/Line.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"

#include <utility>

namespace qvx {

using managersql::Transaction;

namespace {
// Type sets (bit i for type i) of the layers redrawn after each command.
constexpr uint16_t kSitesStopsSolutionsVectors = 99, kSolutionsTrajectories = 160, kVectors = 64;
}  // namespace

bool TQVX_ProcessManager::FreeSites(const std::vector<TQVX_Site*>& sites) {
    bool any = false;
    {
        Transaction transaction(*project_);
        for (TQVX_Site* site : sites)
            if (site && site->SnapType != 0) {
                site->Unsnap();
                any = true;
            }
        transaction.Commit();
    }
    if (!any) return false;
    ResolveSitePositions();
    host_->RefreshTrees(TQVX_ProcessHost::kSiteTree);
    InvalidateLayers(kSitesStopsSolutionsVectors, true);
    return true;
}

void TQVX_ProcessManager::InvertVectors(const std::vector<TQVX_Vector*>& vectors, bool deleteSolutions) {
    bool deleted = false;
    if (deleteSolutions)
        for (TQVX_Vector* v : vectors)
            if (v && !v->Solutions.empty()) {
                DeleteVectorSolutions(v);
                deleted = true;
            }
    std::vector<TQVX_Vector*> swapped;
    try {
        Transaction transaction(*project_);
        for (TQVX_Vector* v : vectors) {
            if (!v || !v->Rec1 || !v->Rec2) continue;
            std::swap(v->Rec1, v->Rec2);
            swapped.push_back(v);
            v->Write();
        }
        transaction.Commit();
    } catch (...) {
        // The rows went back with the transaction: so do the vectors.
        for (TQVX_Vector* v : swapped) std::swap(v->Rec1, v->Rec2);
        throw;
    }
    if (deleted) {
        LoadTriangles();
        InvalidateLayers(kSolutionsTrajectories, true);
        host_->RefreshTrees(TQVX_ProcessHost::kSiteTree);
    }
    if (Vectors().Count() > 0)
        Vectors().Sort([](const TQVX_Feature* a, const TQVX_Feature* b) {
            return CompareVectorsByFirstRecordset(static_cast<const TQVX_Vector*>(a), static_cast<const TQVX_Vector*>(b));
        });
    host_->RefreshTrees(TQVX_ProcessHost::kVectorTree);
    InvalidateLayers(kVectors, true);
}

void TQVX_ProcessManager::SetAdjustmentFlags(const std::vector<TQVX_Solution*>& solutions, bool enabled) {
    std::vector<std::pair<TQVX_Solution*, bool>> before;
    try {
        Transaction transaction(*project_);
        for (TQVX_Solution* s : solutions) {
            if (!s) continue;
            before.emplace_back(s, s->EnableForAdjust);
            s->EnableForAdjust = enabled;
            s->Write();
        }
        transaction.Commit();
    } catch (...) {
        for (auto& [s, flag] : before) s->EnableForAdjust = flag;
        throw;
    }
    for (auto& [s, flag] : before) Solutions().RedrawFeature(s);
    if (Hooks.PostToAllForms) Hooks.PostToAllForms(kMsgSolutionsChanged, 1, 0);
}

}  // namespace qvx
