/*
 * Builds the tree of vectors in fixed levels: day, first record set, vector, solution.
 * BuildVectorTree filters the project's vectors, lets Builder add them and sorts at the end, while
 * AddSolutionNode puts one new solution into a tree that is already filled. FindVectorNode and the
 * pruning of empty branches depend on these levels, so a new level would have to be added there
 * too.
 */
#include "views/VectorTreeBuilder.h"
#include "utils/Text.h"

#include "core/GeoRoutines.h"
#include "core/ResStrings.h"
#include "processing/ProcessManager.h"
#include "project/Line.h"
#include "project/ProcessSettings.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Stop.h"
#include "project/Vector.h"
#include "views/SourceTreeBuilder.h"

#include <algorithm>
#include <cmath>

namespace qvx {

// Type 1 at either end outranks type 2, so ends of types 1 and 2 give kind 1. A missing end gives
// 0.
int VectorKind(const TQVX_Vector& v) {
    if (!v.Rec1 || !v.Rec2) return 0;
    if (v.Rec1->RecType == 1 || v.Rec2->RecType == 1) return 1;
    if (v.Rec1->RecType == 2 || v.Rec2->RecType == 2) return 2;
    return 0;
}

// Looks at the second record set alone, the end the vector leads to. No filter accepts the vector;
// a filter of another kind rejects it.
bool VectorMatchesFilter(const TQVX_Vector& v, const TQVX_Feature* filter) {
    if (!filter) return true;
    if (!v.Rec2) return false;
    switch (filter->Kind) {
        case okSite:
            // The test against 0 keeps a record set without a site from matching a filter whose ID
            // is 0.
            return v.Rec2->Site == filter || (v.Rec2->SiteID != 0 && v.Rec2->SiteID == filter->ID);
        case okStop:
            return v.Rec2->ID == static_cast<const TQVX_Stop*>(filter)->StopRecID;
        case okRecordset:
            return v.Rec2 == filter;
        default:
            return false;
    }
}

namespace {

std::string SitePart(TQVX_Recordset& r) {
    TQVX_Site* site = r.Site;
    return site ? " / " + GetStr(203) + ": " + site->GetName() : " / " + GetStr(508);
}

// The static engine mode of a solution's settings; 0 for other settings.
int StaticEngineMode(TQVX_Solution& s) {
    try {
        const TQVX_ProcessSettings* p = s.GetProcessSettings();
        if (!p || p->Engine != 2) return 0;
        const auto* st = dynamic_cast<const TQVX_StaticSettings*>(p->EngineSettings.get());
        return st ? st->EngineMode : 0;
    } catch (const std::exception&) {
        return 0;  // unreadable settings: the plain solution picture
    }
}

// " (d m)": the distance from the end point of a vector (the first record
// set's site plus dX, dY, dZ) to the target's latitude and longitude taken
// at that point's ellipsoidal height (WGS 84); empty without the first site.
std::string DistancePart(const TQVX_Vector& v, double dX, double dY, double dZ, const TQVX_Feature* target) {
    const auto* point = dynamic_cast<const TQVX_Point*>(target);
    const TQVX_Site* base = v.Rec1 ? v.Rec1->Site : nullptr;
    if (!point || !base) return {};
    const double px = base->GetX() + dX, py = base->GetY() + dY, pz = base->GetZ() + dZ;
    double lat = 0, lon = 0, h = 0, tlat = 0, tlon = 0, th = 0;
    XYZToBLH(px, py, pz, &kWGS84, lat, lon, h);
    // The target's own height th is dropped and the end point's h used instead, so a difference in
    // height does not count. A target 30 m straight above the end point shows as 0.00.
    XYZToBLH(point->GetX(), point->GetY(), point->GetZ(), &kWGS84, tlat, tlon, th);
    double tx = 0, ty = 0, tz = 0;
    BLHToXYZ(tlat, tlon, h, &kWGS84, tx, ty, tz);
    std::string d = FormatFloatPattern("# ### ##0.00", std::hypot(tx - px, ty - py, tz - pz));
    d = text::Trim(d, text::kSpaceTab);
    return " (" + d + " m)";
}

// An unnamed solution is numbered by its place in the vector's list, counted from 1, so its
// caption can change when that list does.
std::string SolutionCaption(const TQVX_Vector& v, const TQVX_Solution& s) {
    if (!text::Trim(s.Name, text::kSpaceTab).empty()) return s.Name;
    const auto at = std::find(v.Solutions.begin(), v.Solutions.end(), &s);
    return GetStr(205) + " " + std::to_string(at - v.Solutions.begin() + 1);
}

// The settings are read only for VectorType 0. There, mode 1 gives base + 4 in the solved-only
// tree and state picture 6 in the full one; mode 0 gives base + 2 and 4.
void SetSolutionImages(TQVX_TreeNode& n, TQVX_Solution& s, bool solvedOnly) {
    const int mode = s.VectorType != 0 ? 0 : StaticEngineMode(s);
    if (solvedOnly) {
        n.Image = kSolvedImageBase + (s.VectorType != 0 ? 3 : mode > 0 ? 3 + mode : 2);
    } else {
        n.Image = s.Visible ? 2 : 1;
        n.StateImage = s.VectorType != 0 ? 5 : mode > 0 ? 5 + mode : 4;
    }
}

// Removes a node and every ancestor below the root that is left empty.
void PruneUpwards(TQVX_TreeNode* n) {
    // The parent is fetched before Remove, which destroys n. The loop stops at the level below the
    // root, which the last line handles, so the root itself stays even when empty.
    while (n && n->Parent && n->Parent->Parent && n->Count() == 0) {
        TQVX_TreeNode* parent = n->Parent;
        parent->Remove(n);
        n = parent;
    }
    if (n && n->Parent && n->Count() == 0) n->Parent->Remove(n);
}

// Keeps references to the manager, options and root, so these must outlive it. The cached node
// serves one run over the vector list.
class Builder {
public:
    Builder(const TQVX_ProcessManager& m, const RVectorTreeOptions& o, TQVX_TreeNode& root) : m_(m), o_(o), root_(root) {}

    // The vector's node, or none when the filters reject it. "single": one
    // vector added to a filled tree (its record-set node is searched, its
    // old node replaced).
    TQVX_TreeNode* AddVector(TQVX_Vector& v, bool single, bool withChildren, const TQVX_Feature* filter, int kindFilter) {
        // The old node goes before the filters are tried, so a vector that no longer passes them
        // disappears from the tree.
        if (single)
            if (TQVX_TreeNode* old = FindVectorNode(root_, v)) PruneUpwards(RemoveKeepingParent(old));
        const int kind = VectorKind(v);
        // Filter 1 keeps kind 0, filter 2 keeps kinds 1 and 2, and other values let everything
        // through.
        if ((kindFilter == 2 && kind == 0) || (kindFilter == 1 && kind != 0)) return nullptr;
        if (o_.SolvedOnly && v.Solutions.empty()) return nullptr;
        if (!v.Rec1 || !v.Rec2) return nullptr;
        TQVX_TreeNode& day = DayGroupNode(root_, ObservationDay(v.GPSTimeBeg));
        TQVX_TreeNode* first = nullptr;
        if (single) {
            for (auto& c : day.Children)
                if (c->Object == v.Rec1) first = c.get();
        } else if (cached_ && cachedId_ == v.Rec1->ID) {
            // Only the latest record-set node is remembered, so vectors with the same Rec1 share a
            // node while they follow one another in the list, even across days.
            first = cached_;
        }
        if (!first) {
            first = &day.Add(v.Rec1->Name + SitePart(*v.Rec1), RecordsetImage(*v.Rec1), NodeRole::FirstRecordset);
            first->Object = v.Rec1;
            if (!single) {
                cached_ = first;
                cachedId_ = v.Rec1->ID;
            }
        }
        // A vector grouped under an earlier day's record-set node leaves its own day empty.
        if (day.Count() == 0) root_.Remove(&day);
        TQVX_TreeNode& vn =
            first->Add(kind == 0 ? v.Rec2->Name + SitePart(*v.Rec2) : v.Rec2->Name,
                       o_.SolvedOnly ? kSolvedImageBase + (kind == 0 ? 0 : 1) : (v.Visible ? 2 : 1), NodeRole::Vector);
        if (!o_.SolvedOnly) vn.StateImage = kind + 1;
        vn.Object = &v;
        if (withChildren) {
            // Under a stop filter the children are the single-point solutions at that stop, not
            // the vector's own solutions.
            if (filter && filter->Kind == okStop) {
                AddStopSolutions(vn, v, *filter);
                if (o_.SolvedOnly && vn.Count() == 0) {
                    // Pruning will also destroy the record-set node if this vector is its only
                    // child, so the cache must let go of it first or the next vector would be
                    // added to a dead node.
                    if (cached_ == first && first->Count() == 1) cached_ = nullptr;
                    PruneUpwards(&vn);
                    return nullptr;
                }
            } else {
                for (TQVX_Solution* s : v.Solutions) {
                    std::string caption = SolutionCaption(v, *s);
                    if (filter && filter->Kind == okSite) caption += DistancePart(v, s->dX, s->dY, s->dZ, filter);
                    TQVX_TreeNode& sn = vn.Add(std::move(caption), 0, NodeRole::Solution);
                    SetSolutionImages(sn, *s, o_.SolvedOnly);
                    sn.Object = s;
                }
            }
        }
        // A full build leaves sorting to BuildVectorTree, which does it once at the end.
        if (single) {
            first->SortChildren();
            root_.Expanded = true;
        }
        return &vn;
    }

private:
    // The single-point solutions of the vector at the stop.
    void AddStopSolutions(TQVX_TreeNode& vn, TQVX_Vector& v, const TQVX_Feature& stop) {
        const TQVX_ObjectList& list = m_.SngSolutions();
        for (int i = 0; i < list.Count(); ++i) {
            auto* s = static_cast<TQVX_SNG_Solution*>(list.Items(i));
            // The link to the vector may be held as a pointer or as an ID; either one is enough.
            if (s->StopID != stop.ID || (s->Vector != &v && s->VectorID != v.ID)) continue;
            std::string caption;
            if (s->ParentSolution) {
                const auto at = std::find(v.Solutions.begin(), v.Solutions.end(), s->ParentSolution);
                caption = GetStr(205) + " " + std::to_string(at - v.Solutions.begin() + 1);
            }
            caption += DistancePart(v, s->dX, s->dY, s->dZ, &stop);
            // Without a parent solution the caption starts with the blank of the distance part,
            // which Trim removes: " (0.12 m)" becomes "(0.12 m)".
            TQVX_TreeNode& n = vn.Add(text::Trim(caption, text::kSpaceTab),
                                      o_.SolvedOnly ? kSolvedImageBase + 3 : (s->Visible ? 2 : 1), NodeRole::SngSolution);
            if (!o_.SolvedOnly) n.StateImage = 5;
            n.Object = s;
        }
    }

    // Removes the node; its parent, for pruning.
    TQVX_TreeNode* RemoveKeepingParent(TQVX_TreeNode* n) {
        TQVX_TreeNode* parent = n->Parent;
        if (cached_ == n) cached_ = nullptr;
        parent->Remove(n);
        return parent;
    }

    const TQVX_ProcessManager& m_;
    const RVectorTreeOptions& o_;
    TQVX_TreeNode& root_;
    TQVX_TreeNode* cached_ = nullptr;
    int32_t cachedId_ = 0;
};

}  // namespace

// Returns null without a named project, or when a filter leaves nothing to show. Without a filter
// an empty project still gets its root.
std::unique_ptr<TQVX_TreeNode> BuildVectorTree(const TQVX_ProcessManager& m, const RVectorTreeOptions& o) {
    const TQVX_ProjectProperties* properties = m.Properties();
    if (!properties || properties->ProjectName.empty()) return nullptr;
    auto root = std::make_unique<TQVX_TreeNode>();
    root->Caption = o.Caption.empty() ? GetStr(378) : o.Caption;
    root->Image = 5;
    root->Expanded = true;
    Builder builder(m, o, *root);
    for (int i = 0; i < m.Vectors().Count(); ++i) {
        auto& v = *static_cast<TQVX_Vector*>(m.Vectors().Items(i));
        if (VectorMatchesFilter(v, o.Filter)) builder.AddVector(v, false, true, o.Filter, o.KindFilter);
    }
    // Days are already in date order. Solutions are left unsorted, so their numbers follow the
    // vector's list.
    for (auto& day : root->Children) {
        if (day->Count() > 1) day->SortChildren();
        for (auto& first : day->Children)
            if (first->Count() > 1) first->SortChildren();
    }
    if (o.Filter && root->Count() == 0) return nullptr;
    return root;
}

TQVX_TreeNode* FindVectorNode(TQVX_TreeNode& root, const TQVX_Vector& vector) {
    for (auto& day : root.Children)
        for (auto& first : day->Children)
            for (auto& v : first->Children)
                if (v->Role == NodeRole::Vector && v->Object == &vector) return v.get();
    return nullptr;
}

// Returns the topmost node that was added, so the caller knows where the tree changed, or null
// when nothing was. The solution should already be in vector.Solutions: a vector without solutions
// is rejected by the solved-only rule.
TQVX_TreeNode* AddSolutionNode(TQVX_TreeNode& root, const TQVX_ProcessManager& m, const RVectorTreeOptions& o,
                               TQVX_Vector& vector, TQVX_Solution& solution, const std::string& caption) {
    TQVX_TreeNode* vn = FindVectorNode(root, vector);
    TQVX_TreeNode* made = nullptr;
    if (!vn) {
        // The topmost node that is new: the day, the record set or the vector.
        std::vector<const TQVX_TreeNode*> before;
        root.ForEach([&](TQVX_TreeNode& n) { before.push_back(&n); });
        RVectorTreeOptions solved = o;
        solved.SolvedOnly = true;
        Builder builder(m, solved, root);
        // Children are left out, so that the solution added below is the only one; the filters in
        // the options are not applied.
        vn = builder.AddVector(vector, true, false, nullptr, 0);
        if (!vn) return nullptr;
        // Climbs while the parent is new as well. If the day was there but the record set was not,
        // the record-set node is returned.
        made = vn;
        while (made->Parent && std::find(before.begin(), before.end(), made->Parent) == before.end()) made = made->Parent;
    }
    for (auto& c : vn->Children)
        if (c->Object == &solution) return nullptr;
    TQVX_TreeNode& sn = vn->Add(caption, 0, NodeRole::Solution);
    SetSolutionImages(sn, solution, true);
    sn.Object = &solution;
    return made ? made : &sn;
}

}  // namespace qvx
