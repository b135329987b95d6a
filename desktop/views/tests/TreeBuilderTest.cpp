// The node trees of two stations of 2005 day 92 (0759 and 3040, first epoch
// 2005-04-02 00:00:00 GPS = 2005-04-01 23:59:47 UTC with 13 leap seconds,
// IERS leap-seconds.list), their deletion with the delete questions'
// answers, and the empty trees without a project.
#include "SolvedStations.h"
#include "TwoStations.h"
#include "adjustment/LoopTest.h"
#include "core/GeoRoutines.h"
#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"
#include "project/Line.h"
#include "project/ObservationRecordset.h"
#include "project/Stop.h"
#include "project/Vector.h"
#include "views/RecordsetCommands.h"
#include "views/SiteTreeBuilder.h"
#include "views/SourceTreeBuilder.h"
#include "views/VectorTreeBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

using namespace qvx;

namespace {

struct Project : managertest::TwoStations {
    Project() { props.ProjectName = "Day92"; }
    std::vector<std::string> Captions(const TQVX_TreeNode& n) {
        std::vector<std::string> v;
        for (auto& c : n.Children) v.push_back(c->Caption);
        return v;
    }
    int Rows(const std::string& table) { return Count("SELECT Count(*) FROM [" + table + "]"); }
};

TEST(SourceTree, DayGroupsAreGpsDatesInEveryTimeMode) {
    Project p;
    ASSERT_EQ(p.Recordsets().size(), 2u);
    // The files start at 2005-04-02 00:00:00 GPS (TIME OF FIRST OBS), which is
    // 01.04.2005 23:59:47 UTC: the day is the GPS date in UTC mode 3 too.
    for (auto [mode, day] : {std::pair{3, "2005-04-02"}, std::pair{2, "2005-04-02"}, std::pair{0, "2005-04-02"}}) {
        RSourceTreeOptions o;
        o.TimeMode = mode;
        auto root = BuildSourceTree(*p.manager, o);
        ASSERT_TRUE(root);
        EXPECT_EQ(root->Caption, "Day92");
        EXPECT_EQ(root->Data, kSourceTreeMarker);
        ASSERT_EQ(root->Count(), 1u) << mode;
        EXPECT_EQ(root->Children[0]->Caption, day) << mode;
        EXPECT_EQ(p.Captions(*root->Children[0]), (std::vector<std::string>{"0759", "3040"}));
        for (auto& r : root->Children[0]->Children) {
            EXPECT_EQ(r->Role, NodeRole::Recordset);
            // Static with a position; the test antenna is not in the catalogue.
            const auto* rec = static_cast<const TQVX_Recordset*>(r->Object);
            EXPECT_EQ(r->Image, rec->Antenna->TypeNotFound ? 129 : 0);
        }
    }
}

TEST(SourceTree, ReceiverGroupsMatchByNumberAndStopFilterDropsStatic) {
    Project p;
    RSourceTreeOptions o;
    o.Grouping = 1;
    o.Caption = "Picker";
    auto root = BuildSourceTree(*p.manager, o);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->Caption, "Picker");
    size_t total = 0;
    for (auto& g : root->Children) {
        EXPECT_EQ(g->Role, NodeRole::ReceiverGroup);
        EXPECT_FALSE(g->Caption.empty());
        total += g->Count();
    }
    EXPECT_EQ(total, 2u);
    o.StopAndGoOnly = true;
    EXPECT_EQ(BuildSourceTree(*p.manager, o)->Count(), 0u);
}

// A record set and its site without a position (no epoch gave one) are
// marked in the source and site trees; the other station's are not.
TEST(SourceTree, ObjectsWithoutAPositionAreMarked) {
    Project p;
    ASSERT_EQ(p.Recordsets().size(), 2u);
    TQVX_Recordset* lost = p.Recordsets()[0];
    lost->X = lost->Y = lost->Z = 0;
    lost->Points.clear();
    TQVX_Site* site = lost->GetSite();
    ASSERT_TRUE(site);
    site->X = site->Y = site->Z = 0;
    auto source = BuildSourceTree(*p.manager, RSourceTreeOptions{});
    ASSERT_TRUE(source);
    int marked = 0, shown = 0;
    source->ForEach([&](TQVX_TreeNode& n) {
        if (n.Role != NodeRole::Recordset) return;
        (n.NoPosition ? marked : shown) += 1;
        EXPECT_EQ(n.NoPosition, n.Object == lost) << n.Caption;
    });
    EXPECT_EQ(marked, 1);
    EXPECT_EQ(shown, 1);
    const auto sites = BuildSiteTree(*p.manager, RSiteTreeOptions{});
    int markedSites = 0;
    for (const auto& root : sites)
        root->ForEach([&](TQVX_TreeNode& n) {
            if (n.Role == NodeRole::Site) {
                EXPECT_EQ(n.NoPosition, n.Object == site) << n.Caption;
                markedSites += n.NoPosition;
            }
            if (n.Role == NodeRole::SiteRecordset) EXPECT_EQ(n.NoPosition, n.Object == lost) << n.Caption;
        });
    EXPECT_EQ(markedSites, 1);
}

TEST(Trees, NoProjectGivesEmptyTrees) {
    Project p;
    p.props.ProjectName.clear();
    EXPECT_FALSE(BuildSourceTree(*p.manager, {}));
    EXPECT_FALSE(BuildVectorTree(*p.manager, {}));
    EXPECT_TRUE(BuildSiteTree(*p.manager, {}).empty());
}

TEST(SiteAndVectorTree, TwoSitesAndOneVector) {
    Project p;
    auto roots = BuildSiteTree(*p.manager, {});
    ASSERT_EQ(roots.size(), 4u);
    EXPECT_EQ(roots[0]->Caption, "Network");
    EXPECT_EQ(roots[1]->Caption, "Stop");
    EXPECT_EQ(roots[2]->Caption, "Kinematic");
    EXPECT_EQ(roots[3]->Caption, "Positions");
    const TQVX_TreeNode& sites = *roots[0]->Children[0];
    EXPECT_EQ(sites.Caption, "Sites");
    ASSERT_EQ(sites.Count(), 2u);
    for (auto& s : sites.Children) {
        EXPECT_EQ(s->Role, NodeRole::Site);
        ASSERT_EQ(s->Count(), 1u);  // its record set
        EXPECT_EQ(s->Children[0]->Role, NodeRole::SiteRecordset);
    }
    EXPECT_EQ(p.Captions(*roots[0]), (std::vector<std::string>{"Sites", "Fiducial points", "Edges", "Loops"}));
    // The caption replaces the network root's, never "Stop".
    RSiteTreeOptions compact;
    compact.Compact = true;
    compact.Caption = "Mine";
    auto small = BuildSiteTree(*p.manager, compact);
    EXPECT_EQ(small[0]->Caption, "Mine");
    EXPECT_EQ(small[1]->Caption, "Stop");
    EXPECT_EQ(p.Captions(*small[0]), (std::vector<std::string>{"Sites", "Edges"}));

    RVectorTreeOptions vo;
    vo.TimeMode = 3;
    auto vectors = BuildVectorTree(*p.manager, vo);
    ASSERT_TRUE(vectors);
    EXPECT_EQ(vectors->Caption, "Vectors");
    ASSERT_EQ(vectors->Count(), 1u);
    EXPECT_EQ(vectors->Children[0]->Caption, "2005-04-02");  // GPS date in UTC mode
    ASSERT_EQ(vectors->Children[0]->Count(), 1u);
    const TQVX_TreeNode& first = *vectors->Children[0]->Children[0];
    EXPECT_EQ(first.Role, NodeRole::FirstRecordset);
    EXPECT_NE(first.Caption.find(" / Site: "), std::string::npos) << first.Caption;
    ASSERT_EQ(first.Count(), 1u);
    EXPECT_EQ(first.Children[0]->Role, NodeRole::Vector);
    EXPECT_EQ(first.Children[0]->StateImage, 1);  // static
    vo.KindFilter = 2;
    EXPECT_EQ(BuildVectorTree(*p.manager, vo)->Count(), 0u);
    vo.KindFilter = 0;
    vo.SolvedOnly = true;
    EXPECT_EQ(BuildVectorTree(*p.manager, vo)->Count(), 0u);
}

// A moving record set positioned alone (its kinematic PPP track) is listed
// under "Kinematic" by its record set, whose track draws those positions.
TEST(SiteTree, KinematicListsTracksOfReceiversPositionedAlone) {
    Project p;
    TQVX_Recordset* r = p.Rec("3040");
    ASSERT_TRUE(r);
    p.Exec("UPDATE Recordset SET RecType = 1 WHERE RecID = ?", {r->ID});
    r->RecType = 1;
    p.Exec("INSERT INTO Solution (VectorID, RecID, VectorType, Frame) VALUES (0, ?, 1, 'IGS20 at 2005.2500')", {r->ID});
    const int own = p.Id("SELECT Max (SolutionID) FROM Solution");
    // Two epochs of the track, Earth-centred, the later stored first.
    p.Exec(
        "INSERT INTO RTK_Results (SolutionID, GPSTime, dX, dY, dZ, sXX, Enabled) VALUES (?, 20, -3976219.0, 3382372.0, "
        "3652513.0, 0.0004, TRUE)",
        {own});
    p.Exec(
        "INSERT INTO RTK_Results (SolutionID, GPSTime, dX, dY, dZ, sXX, Enabled) VALUES (?, 10, -3976218.0, 3382371.0, "
        "3652512.0, 0.0004, TRUE)",
        {own});
    auto roots = BuildSiteTree(*p.manager, {});
    ASSERT_EQ(roots[2]->Caption, "Kinematic");
    ASSERT_EQ(roots[2]->Count(), 1u);
    const TQVX_TreeNode& n = *roots[2]->Children[0];
    EXPECT_EQ(n.Caption, "3040 (PPP)");
    EXPECT_EQ(n.Role, NodeRole::SiteRecordset);
    EXPECT_EQ(n.Object, r);
    r->LoadTrack();
    ASSERT_EQ(r->Points.size(), 2u);
    EXPECT_NEAR(r->Points[0].SX, 0.02, 1e-9);
    double lat = 0, lon = 0, h = 0;
    XYZToBLH(-3976218.0, 3382371.0, 3652512.0, &kWGS84, lat, lon, h);
    EXPECT_NEAR(r->Points[0].Latitude, lat, 1e-12);
    EXPECT_NEAR(r->Points[0].Longitude, lon, 1e-12);
    // Choosing it highlights its track (it has no site to stand for it),
    // whether or not the track was asked for on the map.
    for (const bool loaded : {false, true}) {
        r->TrackLoaded = loaded;
        const RSiteTreeClick click = SiteTreeClick(n);
        ASSERT_EQ(click.Highlight.size(), 1u) << loaded;
        EXPECT_EQ(click.Highlight[0], r) << loaded;
    }
    r->TrackLoaded = false;
}

struct Solved : viewstest::SolvedStations {
    std::vector<std::string> Captions(const TQVX_TreeNode& n) { return viewstest::Captions(n); }
    // Captions of the level-4 nodes under the one vector node.
    std::vector<std::string> Leaves(const RVectorTreeOptions& o) {
        auto root = BuildVectorTree(*manager, o);
        if (!root) return {"(no root)"};
        TQVX_TreeNode* vn = FindVectorNode(*root, *v);
        if (!vn) return {"(no vector)"};
        return Captions(*vn);
    }
};

TEST(VectorTreeFilters, EachFilterGivesItsNodes) {
    Solved p;
    ASSERT_TRUE(p.base && p.rover);
    ASSERT_EQ(p.v->Solutions.size(), 2u);
    using Leaves = std::vector<std::string>;
    struct Case {
        const char* what;
        const TQVX_Feature* filter;
        bool solvedOnly;
        Leaves leaves;
    };
    const Case cases[] = {
        {"no filter", nullptr, false, {"Solution 1", "Mine"}},
        // Distances from the solutions' end points to the rover site at their
        // height: the second end point is 3 m east and 5 m up (by construction).
        {"rover site", p.rover, false, {"Solution 1 (0.00 m)", "Mine (3.00 m)"}},
        {"base site", p.base, false, {"(no root)"}},
        {"second record set", p.v->Rec2, false, {"Solution 1", "Mine"}},
        {"first record set", p.v->Rec1, false, {"(no root)"}},
        // The stop's single-point solutions by their parents' positions, the
        // stop 4 m east of the rover: 0, 2.5 and 4 m from the end points.
        {"stop", p.Stop(p.stop), false, {"Solution 1 (0.00 m)", "Solution 2 (2.50 m)", "(4.00 m)"}},
        {"stop, solved only", p.Stop(p.stop), true, {"Solution 1 (0.00 m)", "Solution 2 (2.50 m)", "(4.00 m)"}},
        {"other stop", p.Stop(p.other), false, {"Solution 1 (0.00 m)"}},  // at the rover site
    };
    for (const Case& c : cases) {
        RVectorTreeOptions o;
        o.Filter = c.filter;
        o.SolvedOnly = c.solvedOnly;
        EXPECT_EQ(p.Leaves(o), c.leaves) << c.what;
    }
    // Single-point nodes carry their solutions, with the stop's pictures.
    RVectorTreeOptions o;
    o.Filter = p.Stop(p.stop);
    auto root = BuildVectorTree(*p.manager, o);
    ASSERT_TRUE(root);
    for (auto& n : FindVectorNode(*root, *p.v)->Children) {
        EXPECT_EQ(n->Role, NodeRole::SngSolution);
        EXPECT_EQ(n->Object->Kind, okSngSolution);
        EXPECT_EQ(n->StateImage, 5);
        EXPECT_EQ(n->Image, 2);  // visible
    }
    o.SolvedOnly = true;
    root = BuildVectorTree(*p.manager, o);
    for (auto& n : FindVectorNode(*root, *p.v)->Children) EXPECT_EQ(n->Image, kSolvedImageBase + 3);
}

TEST(VectorTreeFilters, StopWithoutSolutionsKeepsTheVectorOnlyWhenNotSolvedOnly) {
    Solved p;
    p.Exec("INSERT INTO Stops (StopName, StopRecID) VALUES ('Bare', ?)", {p.v->Rec2->ID});
    const int bare = p.Id("SELECT Max (StopID) FROM Stops");
    p.manager->LoadStops();
    RVectorTreeOptions o;
    o.Filter = p.Stop(bare);
    auto root = BuildVectorTree(*p.manager, o);
    ASSERT_TRUE(root);
    ASSERT_TRUE(FindVectorNode(*root, *p.v));
    EXPECT_EQ(FindVectorNode(*root, *p.v)->Count(), 0u);
    // Solved only: the vector, its record set, its day and the root go.
    o.SolvedOnly = true;
    EXPECT_FALSE(BuildVectorTree(*p.manager, o));
    // A stop on the first record set matches no vector at all.
    p.Exec("INSERT INTO Stops (StopName, StopRecID) VALUES ('Base', ?)", {p.v->Rec1->ID});
    p.manager->LoadStops();
    o.SolvedOnly = false;
    o.Filter = p.Stop(p.Id("SELECT Max (StopID) FROM Stops"));
    EXPECT_FALSE(BuildVectorTree(*p.manager, o));
}

TEST(VectorTreeFilters, SolvedOnlyImagesAndAddSolutionNode) {
    Solved p;
    RVectorTreeOptions o;
    o.SolvedOnly = true;
    o.KindFilter = 1;
    auto root = BuildVectorTree(*p.manager, o);
    ASSERT_TRUE(root);
    TQVX_TreeNode* vn = FindVectorNode(*root, *p.v);
    ASSERT_TRUE(vn);
    EXPECT_EQ(vn->Image, kSolvedImageBase);  // static vector
    EXPECT_EQ(vn->StateImage, -1);
    // The project's default static settings run the static engine in its
    // stored mode: the engine-mode picture.
    auto* s1 = static_cast<TQVX_Solution*>(p.manager->Solutions().FindByID(p.s1));
    const TQVX_ProcessSettings* ps = s1->GetProcessSettings();
    ASSERT_TRUE(ps);
    const auto* st = ps->Engine == 2 ? dynamic_cast<const TQVX_StaticSettings*>(ps->EngineSettings.get()) : nullptr;
    EXPECT_EQ(vn->Children[0]->Image, st ? kSolvedImageBase + 3 + st->EngineMode : kSolvedImageBase + 2);

    // A tree made before the solutions existed gets them one by one.
    auto* s2 = static_cast<TQVX_Solution*>(p.manager->Solutions().FindByID(p.s2));
    std::vector<TQVX_Solution*> solutions = p.v->Solutions;
    p.v->Solutions.clear();
    root = BuildVectorTree(*p.manager, o);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->Count(), 0u);
    p.v->Solutions = solutions;
    TQVX_TreeNode* made = AddSolutionNode(*root, *p.manager, o, *p.v, *s1, "First");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->Role, NodeRole::DayGroup);  // the topmost new node
    ASSERT_TRUE(FindVectorNode(*root, *p.v));
    EXPECT_EQ(p.Captions(*FindVectorNode(*root, *p.v)), std::vector<std::string>{"First"});
    // Once only; a second solution goes under the same vector node.
    EXPECT_FALSE(AddSolutionNode(*root, *p.manager, o, *p.v, *s1, "Again"));
    made = AddSolutionNode(*root, *p.manager, o, *p.v, *s2, "Second");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->Role, NodeRole::Solution);
    EXPECT_EQ(p.Captions(*FindVectorNode(*root, *p.v)), (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(root->Count(), 1u);
    EXPECT_EQ(root->Children[0]->Count(), 1u);
}

TEST(DeleteRecordsets, NoToAllKeepsEverythingYesToAllRemovesBoth) {
    Project p;
    const std::vector<TQVX_Recordset*> both = p.Recordsets();
    std::vector<std::string> asked;
    auto answer = [&](DeleteAnswer a) {
        return [&asked, a](const std::string& q) {
            asked.push_back(q);
            return a;
        };
    };
    EXPECT_TRUE(AskRecordsetsToDelete(both, answer(DeleteAnswer::NoToAll)).empty());
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Do you really wish to delete recordset '0759'?");
    EXPECT_FALSE(DeleteRecordsetsAndReload(*p.manager, {}));
    EXPECT_EQ(p.Rows("Recordset"), 2);

    asked.clear();
    const auto chosen = AskRecordsetsToDelete(both, answer(DeleteAnswer::YesToAll));
    EXPECT_EQ(asked.size(), 1u);  // the second is taken without a question
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_TRUE(DeleteRecordsetsAndReload(*p.manager, chosen));
    EXPECT_EQ(p.manager->Recordsets().Count(), 0);
    EXPECT_EQ(p.manager->Vectors().Count(), 0);
    EXPECT_EQ(p.manager->Sites().Count(), 0);
    for (const char* table : {"Recordset", "Epochs", "SatHeader", "Vector", "Site"}) EXPECT_EQ(p.Rows(table), 0) << table;
    auto root = BuildSourceTree(*p.manager, {});
    ASSERT_TRUE(root);
    EXPECT_EQ(root->Count(), 0u);
}

TEST(DeleteRecordsets, YesAndNoChooseOneByOne) {
    Project p;
    std::vector<DeleteAnswer> answers{DeleteAnswer::No, DeleteAnswer::Yes};
    size_t i = 0;
    const auto chosen = AskRecordsetsToDelete(p.Recordsets(), [&](const std::string&) { return answers[i++]; });
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0]->Name, "3040");
    ASSERT_TRUE(DeleteRecordsetsAndReload(*p.manager, chosen));
    ASSERT_EQ(p.Recordsets().size(), 1u);
    EXPECT_EQ(p.Recordsets()[0]->Name, "0759");
    EXPECT_EQ(p.Rows("Site"), 1);
    EXPECT_EQ(p.Rows("Vector"), 0);
}

// "Kinematic" on 3040 takes it off its site and makes the vector kinematic;
// "Static" brings a site back; a record set already of the type is left alone.
TEST(ChangeRecordsetTypes, KinematicAndBackToStatic) {
    Project p;
    TQVX_Recordset* rover = p.Rec("3040");
    ChangeRecordsetTypes(*p.manager, {rover}, 1);
    rover = p.Rec("3040");
    ASSERT_TRUE(rover);
    EXPECT_EQ(rover->RecType, 1);
    EXPECT_EQ(p.manager->Sites().Count(), 1);
    EXPECT_EQ(p.Rows("Site"), 1);
    EXPECT_EQ(p.Count("SELECT SiteID FROM Recordset WHERE Name = '3040'"), 0);
    ASSERT_EQ(p.manager->Vectors().Count(), 1);
    EXPECT_EQ(VectorKind(*static_cast<TQVX_Vector*>(p.manager->Vectors().Items(0))), 1);
    EXPECT_EQ(p.manager->ProgressWindow(), nullptr);

    ChangeRecordsetTypes(*p.manager, {p.Rec("3040"), p.Rec("0759")}, 0);
    EXPECT_EQ(p.Rec("3040")->RecType, 0);
    EXPECT_EQ(p.manager->Sites().Count(), 2);
    EXPECT_EQ(p.Rows("Site"), 2);
    EXPECT_EQ(VectorKind(*static_cast<TQVX_Vector*>(p.manager->Vectors().Items(0))), 0);
}

// Moving 3040 onto 0759's site deletes its own; moving 0759, which gave
// the shared site its name, to a new site renames the old one after 3040.
TEST(MoveToNewSite, EmptySitesGoAndNamesFollow) {
    Project p;
    TQVX_Site* first = p.Rec("0759")->Site;
    ASSERT_TRUE(first);
    EXPECT_FALSE(MoveToNewSite(*p.manager, *p.Rec("0759"), first));  // its own site
    ASSERT_TRUE(MoveToNewSite(*p.manager, *p.Rec("3040"), first));
    EXPECT_EQ(p.Rows("Site"), 1);
    EXPECT_EQ(p.manager->Sites().Count(), 1);
    EXPECT_EQ(p.Count("SELECT Count(*) FROM Recordset WHERE SiteID = (SELECT SiteID FROM Site WHERE SiteName = '0759')"), 2);

    ASSERT_TRUE(MoveToNewSite(*p.manager, *p.Rec("0759"), nullptr));
    EXPECT_EQ(p.Rows("Site"), 2);
    EXPECT_EQ(p.Count("SELECT Count(*) FROM Site WHERE SiteName = '3040'"), 1);
    EXPECT_EQ(p.Count("SELECT Count(*) FROM Site WHERE SiteName = '0759'"), 1);
    EXPECT_NE(p.Rec("0759")->SiteID, p.Rec("3040")->SiteID);
}

}  // namespace

// An edge shows its vector's name and its residuals, a loop its number and
// closure, the bad one in the bad loop's picture.
TEST(SiteTree, EdgesAndLoopsShowResidualsAndClosures) {
    Project p;
    TQVX_ProcessManager::SetCurrent(p.manager.get());
    const int vector = p.Id("SELECT MIN(VectorID) FROM Vector");
    const int a = p.Id("SELECT MIN(SiteID) FROM Site"), b = p.Id("SELECT MAX(SiteID) FROM Site");
    for (int s : {1, 2, 3})
        p.Exec(
            "INSERT INTO Solution (SolutionID, VectorID, BegSiteID, EndSiteID, EnableForAdjust, VectorType) VALUES "
            "(?, ?, ?, ?, TRUE, 0)",
            {s, vector, a, b});
    for (int n : {a, b}) p.Exec("INSERT INTO Node (NodeID, IsStop) VALUES (?, FALSE)", {n});
    for (int s : {1, 2, 3})
        p.Exec(
            "INSERT INTO Net (SolutionID, BegSiteID, EndSiteID, EdgeType, RX, RY, RZ) VALUES (?, ?, ?, 4, 0.0012, "
            "-0.0004, ?)",
            {s, a, b, 0.002 * s});
    p.Exec("INSERT INTO Loop (LoopID, SX, SY, SZ, IsBad, EdgeCount) VALUES (1, 0.003, -0.001, 0.00005, TRUE, 3)");
    for (int s : {1, 2, 3}) p.Exec("INSERT INTO LoopEdges (LoopID, EdgeID, Sign) VALUES (1, ?, TRUE)", {s});
    p.manager->LoadSolutions();
    p.manager->LoadEdges();
    p.manager->LoadLoops();

    auto roots = BuildSiteTree(*p.manager, {});
    const TQVX_TreeNode& edges = *roots[0]->Children[2];
    ASSERT_EQ(edges.Caption, "Edges");
    const TQVX_TreeNode* group = nullptr;
    for (auto& g : edges.Children)
        if (g->Caption == "Common") group = g.get();
    ASSERT_NE(group, nullptr);
    const TQVX_TreeNode& common = *group;
    ASSERT_EQ(common.Count(), 3u);
    EXPECT_EQ(common.Children[0]->Caption, "0759 - 3040 (0.0012, -0.0004, 0.0020)");
    const TQVX_TreeNode& loops = *roots[0]->Children[3];
    ASSERT_EQ(loops.Count(), 1u);
    EXPECT_EQ(loops.Children[0]->Caption, "Loop 1 (0.0030, -0.0010, 0.0001)");
    EXPECT_EQ(loops.Children[0]->Image, 20);
    EXPECT_EQ(p.manager->Loops().Items(0)->GetName(), "0759 - 3040");
    TQVX_ProcessManager::SetCurrent(nullptr);
}

// The loop test clears the adjusted network and judges the loops of the
// solutions: the tree lists them at once, each by its solutions and sites,
// before any adjustment makes network edges of them.
TEST(SiteTree, LoopsOfALoopTestAreListedBeforeAnyAdjustment) {
    Project p;
    TQVX_ProcessManager::SetCurrent(p.manager.get());
    const int vector = p.Id("SELECT MIN(VectorID) FROM Vector");
    const int a = p.Id("SELECT MIN(SiteID) FROM Site"), b = p.Id("SELECT MAX(SiteID) FROM Site"), c = b + 1;
    TQVX_Site* sa = p.manager->SiteByID(a);
    TQVX_Site* sb = p.manager->SiteByID(b);
    ASSERT_TRUE(sa && sb);
    const double ab[3] = {sb->X - sa->X, sb->Y - sa->Y, sb->Z - sa->Z}, bc[3] = {120.0, -80.0, 45.0};
    p.Exec("INSERT INTO Site (SiteID, SiteName, X, Y, Z, SnapedObjType, SnapID) VALUES (?, 'S3', ?, ?, ?, 0, 0)",
           {c, sb->X + bc[0], sb->Y + bc[1], sb->Z + bc[2]});
    // a to b, b to c, a to c: the triangle closes to a millimetre
    const struct {
        int id, from, to;
        double d[3];
    } solutions[] = {{1, a, b, {ab[0], ab[1], ab[2]}},
                     {2, b, c, {bc[0], bc[1], bc[2]}},
                     {3, a, c, {ab[0] + bc[0] + 0.001, ab[1] + bc[1], ab[2] + bc[2]}}};
    for (const auto& s : solutions)
        p.Exec(
            "INSERT INTO Solution (SolutionID, VectorID, BegSiteID, EndSiteID, dX, dY, dZ, SX, SY, SZ, EnableForAdjust, "
            "VectorType) VALUES (?, ?, ?, ?, ?, ?, ?, 0.002, 0.002, 0.003, TRUE, 0)",
            {s.id, vector, s.from, s.to, s.d[0], s.d[1], s.d[2]});
    // the network of an earlier adjustment, which the loop test clears
    p.Exec("INSERT INTO Net (SolutionID, BegSiteID, EndSiteID, SubNetID, EdgeType) VALUES (1, ?, ?, 1, 4)", {a, b});
    p.props.BlundersInXYZ = true;
    const TLoopTestResult r = RunLoopTest(*p.db.project, p.db.param.get(), p.props);
    ASSERT_TRUE(r.error.empty()) << r.error;
    ASSERT_EQ(r.loops, 1) << r.Summary();
    EXPECT_EQ(p.Rows("Net"), 0);
    p.manager->LoadSites();
    p.manager->LoadSolutions();
    p.manager->LoadEdges();
    p.manager->LoadLoops();

    ASSERT_EQ(p.manager->Loops().Count(), 1);
    const auto* loop = static_cast<const TQVX_Loop*>(p.manager->Loops().Items(0));
    EXPECT_EQ(loop->GetName(), "0759 - 3040 - S3");
    ASSERT_EQ(loop->Edges.size(), 3u);
    double length = 0;
    for (const TQVX_Loop::Edge& e : loop->Edges) length += e.Length;
    const auto norm = [](const double* d) { return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]); };
    EXPECT_NEAR(length, norm(solutions[0].d) + norm(solutions[1].d) + norm(solutions[2].d), 1e-6);

    auto roots = BuildSiteTree(*p.manager, {});
    const TQVX_TreeNode& loops = *roots[0]->Children[3];
    ASSERT_EQ(loops.Caption, "Loops");
    ASSERT_EQ(loops.Count(), 1u);
    const TQVX_TreeNode& node = *loops.Children[0];
    EXPECT_EQ(node.Caption.rfind("Loop 1 (", 0), 0u) << node.Caption;
    std::vector<std::string> names;
    std::set<const TQVX_Feature*> shown;
    for (const auto& s : node.Children) {
        EXPECT_EQ(s->Role, NodeRole::Solution);
        EXPECT_NE(s->Object, nullptr) << s->Caption;
        names.push_back(s->Caption);
        shown.insert(s->Object);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"0759 - 3040", "0759 - S3", "3040 - S3"}));
    // choosing the loop shows its three solutions on the map
    const RSiteTreeClick click = SiteTreeClick(node);
    EXPECT_EQ(std::set<const TQVX_Feature*>(click.Highlight.begin(), click.Highlight.end()), shown);
    EXPECT_EQ(shown.size(), 3u);
    TQVX_ProcessManager::SetCurrent(nullptr);
}
