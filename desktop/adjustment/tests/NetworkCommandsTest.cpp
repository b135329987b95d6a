// Deleting the adjustment results and the edge table's status text.
#include "NetworkFixture.h"

#include "adjustment/NetworkAdjustment.h"
#include "adjustment/NetworkCommands.h"
#include "processing/ProcessObjects.h"
#include "project/ProjectProperties.h"

#include <gtest/gtest.h>

using namespace qvx;

namespace {

// The table name is pasted into the SQL because an identifier cannot be bound as a parameter, so
// pass only fixed names.
int64_t Count(TXNV_Database& db, const char* table) {
    dao::Variant v;
    db.QueryValue(std::string("SELECT Count(*) FROM [") + table + "]", {}, 0, v);
    return v.AsInt64();
}

}  // namespace

TEST(NetworkCommands, DeleteEmptiesTheResultsAndRestoresTheSnaps) {
    nettest::Network net;
    net.SnapSiteOne();
    net.f.props.AdjustmentStiffMode = 1;
    // This stop starts out snapped (type 3, ID 5), so the zero expected at the end differs from
    // its starting value.
    net.db().Execute("INSERT INTO Stops (StopID, StopName, SnapedObjType, SnapID) VALUES (5, 'st', 3, 5)");
    ASSERT_TRUE(RunNetworkAdjustment(net.db(), net.f.props, 0).ok);
    // Rows must exist before the delete, otherwise the zero counts below would pass without
    // proving anything.
    for (const char* t : {"Net", "Node", "Loop", "LoopEdges"}) EXPECT_GT(Count(net.db(), t), 0) << t;
    DeleteNetworkResults(net.db());
    for (const char* t : {"Net", "Node", "Loop", "LoopEdges"}) EXPECT_EQ(Count(net.db(), t), 0) << t;
    auto site = net.db().OpenRecordset("SELECT * FROM Site WHERE SiteID = 1");
    // Site 1 must end with its snap in place, while Site 2 and the stop must end with type 0.
    EXPECT_EQ(site->GetInteger("SnapedObjType"), 1);
    EXPECT_EQ(site->GetInteger("SnapID"), 1);
    EXPECT_EQ(site->GetDouble("EllipseA"), 0);
    auto other = net.db().OpenRecordset("SELECT * FROM Site WHERE SiteID = 2");
    EXPECT_EQ(other->GetInteger("SnapedObjType"), 0);
    auto stop = net.db().OpenRecordset("SELECT * FROM Stops WHERE StopID = 5");
    EXPECT_EQ(stop->GetInteger("SnapedObjType"), 0);
    // Deleting again (nothing stored) changes nothing.
    DeleteNetworkResults(net.db());
    EXPECT_EQ(Count(net.db(), "Net"), 0);
}

TEST(NetworkCommands, ManagerListsCarryTheStoredResults) {
    nettest::Network net;
    ASSERT_TRUE(RunNetworkAdjustment(net.db(), net.f.props, 0).ok);
    net.f.manager->LoadEdges();
    net.f.manager->LoadLoops();
    ASSERT_EQ(net.f.manager->Edges().Count(), 10);
    double redundancy = 0;
    for (int i = 0; i < net.f.manager->Edges().Count(); ++i) {
        // static_cast does no runtime check, so the type named here must match what the list
        // holds.
        auto* e = static_cast<TQVX_Edge*>(net.f.manager->Edges().Items(i));
        redundancy += e->Redundancy;
        EXPECT_TRUE(e->NodesKnown);
        EXPECT_GT(e->SX, 0);
        EXPECT_NEAR(e->End[0] - e->Beg[0], e->dX, 1e-6) << "the adjusted vector joins the adjusted nodes";
    }
    // Redundancy numbers sum to the degrees of freedom: 10 edges with three components give 30
    // observations, and 30 less 15 unknown coordinates leaves 15.
    EXPECT_NEAR(redundancy, 15, 1e-6);
    ASSERT_EQ(net.f.manager->Loops().Count(), 5);
    for (int i = 0; i < net.f.manager->Loops().Count(); ++i) {
        auto* l = static_cast<TQVX_Loop*>(net.f.manager->Loops().Items(i));
        EXPECT_EQ(l->EdgeCount, static_cast<int32_t>(l->Edges.size()));
        // The nested hypot gives the 3D length of the three components, so the limit applies to
        // the whole vector and not to each axis.
        EXPECT_LT(std::hypot(l->SX, std::hypot(l->SY, l->SZ)), 0.03);
    }
}

TEST(NetworkCommands, EdgeTableStatus) {
    // Digits are grouped in threes from the right with a space, so 999 stays whole, 1000 becomes 1
    // 000 and 1234567 becomes 1 234 567. A zero count replaces the position text but keeps the
    // selected number in brackets.
    const struct {
        int current, count, selected;
        const char* text;
    } cases[] = {
        {1, 12345, 0, "Record 1 from2 12 345 (0)"},
        {999, 1000, 2, "Record 999 from2 1 000 (2)"},
        {3, 7, 1234567, "Record 3 from2 7 (1 234 567)"},
        {0, 0, 0, "No records (0)"},
    };
    for (const auto& c : cases) EXPECT_EQ(EdgeTableStatus(c.current, c.count, c.selected), c.text);
}
