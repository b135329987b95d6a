// The map's group commands carried out by the manager on two imported
// stations: inverting the vector swaps its stored ends (its solutions go
// only when asked), freeing lets fixed sites go and leaves free ones, and
// the adjustment flag is stored for every solution of the group.
#include "TwoStations.h"

#include "project/Line.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"

#include <gtest/gtest.h>

using namespace qvx;
using managertest::TwoStations;

TEST(GroupCommands, InvertSwapsTheStoredEndsAndDropsSolutionsOnlyWhenAsked) {
    TwoStations f;
    ASSERT_EQ(f.manager->Vectors().Count(), 1);
    auto* v = static_cast<TQVX_Vector*>(f.manager->Vectors().Items(0));
    const int32_t rec1 = v->Rec1->ID, rec2 = v->Rec2->ID;
    f.Exec("INSERT INTO Solution (VectorID, dX) VALUES (?, 1)", {v->ID});
    f.manager->LoadSolutions();
    ASSERT_EQ(v->Solutions.size(), 1u);

    f.manager->InvertVectors({v}, false);
    EXPECT_EQ(v->Rec1->ID, rec2);
    EXPECT_EQ(v->Rec2->ID, rec1);
    EXPECT_EQ(f.Count("SELECT RecID1 FROM Vector"), rec2);
    EXPECT_EQ(f.Count("SELECT RecID2 FROM Vector"), rec1);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Solution"), 1);

    f.manager->InvertVectors({v}, true);
    EXPECT_EQ(f.Count("SELECT RecID1 FROM Vector"), rec1);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Solution"), 0);
    EXPECT_TRUE(v->Solutions.empty());
}

TEST(GroupCommands, FreeLetsGoOnlyFixedSites) {
    TwoStations f;
    ASSERT_EQ(f.manager->Sites().Count(), 2);
    auto* a = static_cast<TQVX_Site*>(f.manager->Sites().Items(0));
    auto* b = static_cast<TQVX_Site*>(f.manager->Sites().Items(1));
    EXPECT_FALSE(f.manager->FreeSites({a, b}));
    f.Exec("UPDATE Site SET SnapedObjType = 2, SnapID = 77 WHERE SiteID = ?", {a->ID});
    a->SnapType = 2, a->SnapID = 77;
    EXPECT_TRUE(f.manager->FreeSites({a, b}));
    EXPECT_EQ(a->SnapType, 0);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Site WHERE SnapedObjType <> 0 OR SnapID <> 0"), 0);
}

TEST(GroupCommands, AdjustmentFlagsAreStored) {
    TwoStations f;
    auto* v = static_cast<TQVX_Vector*>(f.manager->Vectors().Items(0));
    f.Exec("INSERT INTO Solution (VectorID, dX, EnableForAdjust) VALUES (?, 1, TRUE)", {v->ID});
    f.Exec("INSERT INTO Solution (VectorID, dX, EnableForAdjust) VALUES (?, 2, TRUE)", {v->ID});
    f.manager->LoadSolutions();
    ASSERT_EQ(v->Solutions.size(), 2u);
    f.manager->SetAdjustmentFlags(v->Solutions, false);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Solution WHERE EnableForAdjust = FALSE"), 2);
    for (TQVX_Solution* s : v->Solutions) EXPECT_FALSE(s->EnableForAdjust);
    f.manager->SetAdjustmentFlags({v->Solutions[0]}, true);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Solution WHERE EnableForAdjust = TRUE"), 1);
}
