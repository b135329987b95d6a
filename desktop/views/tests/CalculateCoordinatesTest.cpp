// "Calculate coordinates" over a real station file: the record sets it
// works on and the mean stand-alone position it computes.
#include "ManagerFixture.h"

#include "gnss/Epoch.h"
#include "project/ObservationRecordset.h"
#include "views/RecordsetCommands.h"

#include <gtest/gtest.h>

using namespace qvx;
using managertest::Fixture;

TEST(CalculateCoordinates, GpsPositionsWithCutOffMatchRtklib) {
    Fixture f;
    f.manager->ImportNavigationFiles({managertest::TestFile("rinex/07590920.05n")});
    f.Import({f.Copy("rinex/07590920.05o", "07590920.05o")});
    ASSERT_EQ(f.Recordsets().size(), 1u);
    TQVX_Recordset* r = f.Recordsets()[0];
    // Without a position the record set is one of those "all" works on.
    f.db.project->ExecuteBound("UPDATE Recordset SET X = 0, Y = 0, Z = 0 WHERE RecID = ?", {r->ID});
    r->X = r->Y = r->Z = 0;
    EXPECT_EQ(RecordsetsToCalculate(*f.manager, nullptr), std::vector<TQVX_Recordset*>{r});

    PositionSettings s;
    s.Systems = 1u << 1;  // GPS
    s.ElevationMask = 15;
    s.StoreInEpochs = true;
    CalculateRecordsetCoordinates(*f.manager, *r, s);
    // The mean of the 115 epochs of rnx2rtkp -k c.conf -o sp.pos 07590920.05o 07590920.05n, c.conf
    // holding pos1-posmode=single, pos1-elmask=15, pos1-navsys=1, pos1-ionoopt=brdc, pos1-tropopt=saas
    // (plain "rnx2rtkp -p 0 -m 15" models neither atmosphere and lands 13 m lower).
    EXPECT_NEAR(r->X, -3976219.409, 2.0);
    EXPECT_NEAR(r->Y, 3382372.653, 2.0);
    EXPECT_NEAR(r->Z, 3652512.771, 2.0);
    EXPECT_TRUE(RecordsetsToCalculate(*f.manager, nullptr).empty());
    EXPECT_EQ(RecordsetsToCalculate(*f.manager, r), std::vector<TQVX_Recordset*>{r});
}
