/*
 * Builds the project trees for the network, the stops, the kinematic results and the positions,
 * and tells what a click on one of their nodes should select. Each builder adds one root to the
 * list, and the options decide which builders run and how much detail they show. Nodes point at
 * the process manager's own objects and do not own them, so a tree must be built again when those
 * lists are reloaded. The click handler depends on the roles and parents the builders set.
 */
#include "views/SiteTreeBuilder.h"

#include "core/Format.h"
#include "core/ResStrings.h"
#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"
#include "project/Line.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Scenario.h"
#include "project/Stop.h"
#include "views/SourceTreeBuilder.h"

#include <map>
#include <set>

namespace qvx {

// The snap type is an index into the table; a value outside 0 to 7 gets image 1.
int SiteImage(int snapType) {
    static constexpr int kImages[] = {25, 73, 48, 23, 71, 75, 105, 106};
    return snapType >= 0 && snapType < 8 ? kImages[snapType] : 1;
}

namespace {

std::unique_ptr<TQVX_TreeNode> MakeRoot(std::string caption, NodeRole role, int64_t marker) {
    auto root = std::make_unique<TQVX_TreeNode>();
    root->Caption = std::move(caption);
    root->Image = 5;
    root->Role = role;
    root->Data = marker;
    root->Expanded = true;
    return root;
}

// Residuals and closures in metres to the tenth of a millimetre.
std::string Residual(double v) { return FormatFloatPattern("0.0000", v); }

// Used beneath the edge groups and beneath loops, so one edge can have several nodes that point at
// the same object.
TQVX_TreeNode& AddEdgeNode(TQVX_TreeNode& parent, TQVX_Edge& edge) {
    TQVX_TreeNode& n =
        parent.Add(edge.GetName() + " (" + Residual(edge.RX) + ", " + Residual(edge.RY) + ", " + Residual(edge.RZ) + ")",
                   edge.State == 3 ? 15 : 14, NodeRole::Edge);
    n.Object = &edge;
    return n;
}

// The compact form leaves out the record sets below sites, the reference points, the status groups
// and the loops, and lists the edges directly under their group.
void AddNetwork(const TQVX_ProcessManager& m, const RSiteTreeOptions& o, std::vector<std::unique_ptr<TQVX_TreeNode>>& roots) {
    auto root = MakeRoot(o.Caption.empty() ? GetStr(345) : o.Caption, NodeRole::Root, 0);
    TQVX_TreeNode& sites = root->Add(GetStr(397), 14, NodeRole::SitesGroup);
    for (int i = 0; i < m.Sites().Count(); ++i) {
        auto* site = static_cast<TQVX_Site*>(m.Sites().Items(i));
        TQVX_TreeNode& n = sites.Add(site->GetName(), SiteImage(site->SnapType), NodeRole::Site);
        n.Object = site;
        n.NoPosition = !site->HasMapPosition();
        if (o.Compact) continue;
        for (TQVX_Recordset* r : site->Recordsets) {
            TQVX_TreeNode& rn = n.Add(r->Name, 0, NodeRole::SiteRecordset);
            rn.Object = r;
            rn.NoPosition = !r->HasMapPosition();
        }
    }
    if (!o.Compact) {
        TQVX_TreeNode& points = root->Add(GetStr(206), 14, NodeRole::ReferencePointsGroup);
        points.Data = 2;
        for (int i = 0; i < m.ReferencePoints().Count(); ++i) {
            auto* p = static_cast<TQVX_Fiducial*>(m.ReferencePoints().Items(i));
            TQVX_TreeNode& n = points.Add(p->Name,
                                          p->PointType == 1   ? 108
                                          : p->PointType == 2 ? 107
                                                              : 9,
                                          NodeRole::ReferencePoint);
            n.Object = p;
        }
    }
    TQVX_TreeNode& edges = root->Add(GetStr(400), 14, NodeRole::EdgesGroup);
    edges.Data = 4;
    // Finds the group node for an edge's State. The pointers stay good while more groups are
    // added, because a node holds its children by pointer. In compact form the map stays empty and
    // is not used.
    std::map<int, TQVX_TreeNode*> status;
    if (!o.Compact)
        for (auto [text, marker] : {std::pair{213, 4}, std::pair{609, 3}, std::pair{402, 2}}) {
            TQVX_TreeNode& g = edges.Add(GetStr(text), 31, NodeRole::EdgeStatusGroup);
            g.Data = marker;
            status[marker] = &g;
        }
    for (int i = 0; i < m.Edges().Count(); ++i) {
        auto* edge = static_cast<TQVX_Edge*>(m.Edges().Items(i));
        if (o.Compact) {
            bool present = false;
            // Compares objects and not captions, so two different edges with the same name both
            // get a node.
            for (auto& c : edges.Children) present = present || c->Object == edge;
            if (!present) AddEdgeNode(edges, *edge);
        } else if (auto it = status.find(edge->State); it != status.end()) {
            AddEdgeNode(*it->second, *edge);
        }
    }
    root->Expanded = sites.Expanded = edges.Expanded = true;
    sites.SortChildren();
    edges.SortChildren();
    if (!o.Compact) {
        TQVX_TreeNode& loops = root->Add(GetStr(435), 14, NodeRole::LoopsGroup);
        loops.Data = 8;
        for (int i = 0; i < m.Loops().Count(); ++i) {
            auto* loop = static_cast<TQVX_Loop*>(m.Loops().Items(i));
            // Loops are numbered from 1 by their place in the list, so a number can change when
            // the list is loaded again.
            TQVX_TreeNode& ln = loops.Add(GetStr(436) + " " + std::to_string(i + 1) + " (" + Residual(loop->SX) + ", " +
                                              Residual(loop->SY) + ", " + Residual(loop->SZ) + ")",
                                          loop->IsBad ? 20 : 31, NodeRole::Loop);
            ln.Object = loop;
            for (const TQVX_Loop::Edge& e : loop->Edges) {
                if (auto* edge = static_cast<TQVX_Edge*>(m.Edges().FindByID(e.EdgeID))) {
                    AddEdgeNode(ln, *edge);
                    continue;
                }
                // Before an adjustment (a loop test alone): the solution, by its sites.
                const TQVX_Feature* beg = m.Sites().FindByID(e.BegSiteID);
                const TQVX_Feature* end = m.Sites().FindByID(e.EndSiteID);
                // A site that cannot be found leaves its side of the caption empty, as in " - B",
                // and the node is still added.
                TQVX_TreeNode& sn =
                    ln.Add((beg ? beg->GetName() : std::string()) + " - " + (end ? end->GetName() : std::string()), 14,
                           NodeRole::Solution);
                sn.Object = m.Solutions().FindByID(e.SolutionID);
            }
        }
    }
    roots.push_back(std::move(root));
}

void AddStops(const TQVX_ProcessManager& m, const RSiteTreeOptions& o, std::vector<std::unique_ptr<TQVX_TreeNode>>& roots) {
    // The StopRoot role matters for clicks: a record set directly below it highlights its stops.
    auto root = MakeRoot(GetStr(514), NodeRole::StopRoot, 1);
    RSourceTreeOptions filter;
    filter.StopAndGoOnly = true;
    filter.TimeMode = o.TimeMode;
    for (int i = 0; i < m.Recordsets().Count(); ++i)
        AddRecordsetNode(*root, *static_cast<TQVX_Recordset*>(m.Recordsets().Items(i)), m.Stops(), filter, root.get());
    roots.push_back(std::move(root));
}

void AddTriangles(const TQVX_ProcessManager& m, const RSiteTreeOptions& o, std::vector<std::unique_ptr<TQVX_TreeNode>>& roots) {
    // The KinematicRoot role tells the click handler that a record set below this root is to be
    // shown by its own track.
    auto root = MakeRoot(o.Caption.empty() ? GetStr(234) : o.Caption, NodeRole::KinematicRoot, 7);
    for (int i = 0; i < m.Triangles().Count(); ++i) {
        TQVX_Feature* t = m.Triangles().Items(i);
        TQVX_TreeNode& n = root->Add(t->GetName(), 16, NodeRole::Triangle);
        n.Object = t;
    }
    // Moving receivers positioned alone (kinematic PPP): their record sets, whose tracks are those positions.
    if (TXNV_Database* db = m.ProjectDatabase()) {
        // The IDs are gathered first and then matched against the loaded record sets. The nodes
        // thus follow the order of that list, and an ID without a loaded record set adds nothing.
        std::set<int32_t> own;
        for (auto rs =
                 db->OpenRecordset("SELECT DISTINCT RecID FROM [Solution] WHERE VectorID = 0 AND RecID > 0 AND VectorType = 1");
             !rs->Eof(); rs->MoveNext())
            own.insert(rs->GetInteger("RecID"));
        for (int i = 0; i < m.Recordsets().Count(); ++i) {
            auto* r = static_cast<TQVX_Recordset*>(m.Recordsets().Items(i));
            if (!own.count(r->ID)) continue;
            TQVX_TreeNode& n = root->Add(r->Name + " (PPP)", 16, NodeRole::SiteRecordset);
            n.Object = r;
        }
    }
    roots.push_back(std::move(root));
}

// Groups positions by receiver. Groups appear in the order their receivers are first met.
void AddPositions(const TQVX_ProcessManager& m, const RSiteTreeOptions& o, std::vector<std::unique_ptr<TQVX_TreeNode>>& roots) {
    auto root = MakeRoot(o.Caption.empty() ? GetStr(696) : o.Caption, NodeRole::PositionsRoot, 11);
    for (int i = 0; i < m.Positions().Count(); ++i) {
        auto* p = static_cast<TQVX_Position*>(m.Positions().Items(i));
        TQVX_TreeNode* group = nullptr;
        // The group's Data holds the receiver ID and serves as the search key. A group is created
        // only when none matches, so at most one is found although the loop runs on to the end.
        for (auto& c : root->Children)
            if (c->Data == p->ReceiverID) group = c.get();
        if (!group) {
            // The caption comes from the receiver's first position; a different alias on a later
            // one is not shown.
            group = &root->Add(p->ReceiverAlias, 76, NodeRole::PositionReceiver);
            group->Data = p->ReceiverID;
        }
        TQVX_TreeNode& n = group->Add(TQVX_Scenario::FormatTime(o.TimeMode, "", false, p->GPSTimeBeg) + " - " +
                                          TQVX_Scenario::FormatTime(o.TimeMode, "", false, p->GPSTimeEnd),
                                      80, NodeRole::Position);
        n.Object = p;
    }
    roots.push_back(std::move(root));
}

}  // namespace

// Reports the object a click selects and the features to highlight. Null objects are kept out of
// the highlight list, and roles without a case of their own, such as roots and groups, give an
// empty result.
RSiteTreeClick SiteTreeClick(const TQVX_TreeNode& n) {
    RSiteTreeClick click;
    switch (n.Role) {
        case NodeRole::Recordset:
            // A stop-and-go record set under "Stop": its stops, nothing handed on.
            if (n.Parent && n.Parent->Role == NodeRole::StopRoot)
                for (const auto& c : n.Children)
                    if (c->Object) click.Highlight.push_back(c->Object);
            return click;
        case NodeRole::SiteRecordset: {
            // Its track when that is on the map, else its site. A receiver
            // positioned alone (under "Kinematic") is its track.
            auto* r = static_cast<TQVX_Recordset*>(n.Object);
            const bool ownTrack = n.Parent && n.Parent->Role == NodeRole::KinematicRoot;
            // Three outcomes are possible: the record set itself when its track is loaded or it
            // stands under the kinematic root, otherwise the parent's object, and nothing when
            // there is no parent. Under a site, the parent's object is that site.
            TQVX_Feature* shown = r && (r->TrackLoaded || ownTrack) ? r : n.Parent ? n.Parent->Object : nullptr;
            if (shown) click.Highlight.push_back(shown);
            // Object is not set for this role; the flag reports that the click concerns a record
            // set.
            click.SourceRecordset = r != nullptr;
            return click;
        }
        case NodeRole::Loop:
            // A loop shows its edges.
            click.Object = n.Object;
            // The children may be edges or, before an adjustment, solutions; either kind is
            // highlighted.
            for (const auto& c : n.Children)
                if (c->Object) click.Highlight.push_back(c->Object);
            return click;
        case NodeRole::Triangle:
        case NodeRole::Site:
        case NodeRole::ReferencePoint:
        case NodeRole::Stop:
        case NodeRole::Position:
        case NodeRole::Edge:
        case NodeRole::Solution:  // a loop's solution before the network is adjusted
            click.Object = n.Object;
            if (n.Object) click.Highlight.push_back(n.Object);
            return click;
        default:
            return click;
    }
}

// Part 0 builds the four roots in fixed order, while 4, 1, 7 and 11 build one each. Any other
// value gives an empty list.
std::vector<std::unique_ptr<TQVX_TreeNode>> BuildSiteTree(const TQVX_ProcessManager& m, const RSiteTreeOptions& o) {
    std::vector<std::unique_ptr<TQVX_TreeNode>> roots;
    const TQVX_ProjectProperties* properties = m.Properties();
    // Without project properties or a project name the list is empty, so callers must not expect a
    // first root.
    if (!properties || properties->ProjectName.empty()) return roots;
    if (o.Part == 0 || o.Part == 4) AddNetwork(m, o, roots);
    if (o.Part == 0 || o.Part == 1) AddStops(m, o, roots);
    if (o.Part == 0 || o.Part == 7) AddTriangles(m, o, roots);
    if (o.Part == 0 || o.Part == 11) AddPositions(m, o, roots);
    for (auto& root : roots)
        root->ForEach([](TQVX_TreeNode& n) {
            // Nodes at this level with one or two children keep the order in which they were
            // added; from three on they are sorted.
            if (n.Level() == 2 && n.Count() > 2) n.SortChildren();
        });
    return roots;
}

}  // namespace qvx
