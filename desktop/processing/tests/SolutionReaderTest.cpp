// Kinematic solutions as absolute positions: the base of each epoch from
// the adjusted base first, then the base's chained solution, then the
// base's navigation position; disabled rows never appear; colours and the
// report table.
#include "processing/SolutionReader.h"

#include "GnssTestDb.h"
#include "core/ProgramDatabase.h"
#include "core/GeoRoutines.h"
#include "gnss/TimeScales.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qvx;

namespace {

const gnss::models::GpsTime kT = EncodeGpsTime(2020, 5, 1, 10, 0, 0);
gnss::models::GpsTime At(int s) { return kT + s * gnss::models::kTicksPerSecond; }

// Record sets 1 (the base's base, on site 1), 2 (the base) and 3 (the rover);
// vector 1 = 1 → 2 with solution 1, vector 2 = 2 → 3 with solution 2.
void Build(GnssTestDb& g) {
    TXNV_Database& db = *g.project;
    db.Execute("INSERT INTO Site (SiteID, SiteName, X, Y, Z) VALUES (1, 'S1', 2000000, 3000000, 5000000)");
    for (int r = 1; r <= 3; ++r)
        db.ExecuteBound("INSERT INTO Recordset (RecID, FileID, Name, SiteID) VALUES (?, 1, ?, ?)",
                        {r, "R" + std::to_string(r), r == 1 ? 1 : 0});
    db.Execute("INSERT INTO Vector (VectorID, RecID1, RecID2) VALUES (1, 1, 2)");
    db.Execute("INSERT INTO Vector (VectorID, RecID1, RecID2) VALUES (2, 2, 3)");
    db.Execute("INSERT INTO Solution (SolutionID, VectorID, Kinematic) VALUES (1, 1, True)");
    db.Execute("INSERT INTO Solution (SolutionID, VectorID, Kinematic) VALUES (2, 2, True)");
    auto result = [&](int solution, int s, double d, bool fix, bool enabled) {
        db.ExecuteBound(
            "INSERT INTO RTK_Results (SolutionID, GPSTime, GPS, GLO, fix, dX, dY, dZ, sXX, sYY, sZZ, sXY, sXZ, sYZ, "
            "Enabled) VALUES (?, ?, 7, 3, ?, ?, ?, ?, 0.0004, 0.0009, 0.0016, 0, 0, 0, ?)",
            {solution, dao::Currency{At(s)}, fix ? 1 : 0, d, 2 * d, 3 * d, enabled});
    };
    // the base's own solution at 0, 1 and 2 s; the rover at 0 .. 3 s (3 disabled)
    result(1, 0, 10, true, true);
    result(1, 1, 10, false, true);
    result(1, 2, 10, true, true);
    for (int s = 0; s <= 3; ++s) result(2, s, 1, true, s != 3);
    // the base's navigation positions at 0 .. 3 s, its adjusted position at 2 s
    for (int s = 0; s <= 3; ++s)
        db.ExecuteBound("INSERT INTO Epochs (FileID, RecID, GPSTime, X, Y, Z) VALUES (1, 2, ?, 2000100, 3000100, 5000100)",
                        {dao::Currency{At(s)}});
    db.ExecuteBound("INSERT INTO RTK_Adjust (RecID, GPSTime, X, Y, Z) VALUES (2, ?, 2000050, 3000050, 5000050)",
                    {dao::Currency{At(2)}});
}

}  // namespace

TEST(SolutionReader, BaseOfEachEpochAndTrack) {
    GnssTestDb g;
    Build(g);
    TQVX_MemTable table(SolutionTableFields());
    WriteSolutionTable(*g.project, 2, table, RSolutionCoordSys{}, 0);
    // base kind and X of the rover by epoch (dX = 1):
    //   0 s chained: site 2000000 + 10 (fix) + 1; 1 s chained (float); 2 s adjusted 2000050 + 1;
    //   3 s disabled
    const struct {
        const char* baseType;
        double x;
    } expected[] = {{"Fix", 2000011}, {"Float", 2000011}, {"Adjust", 2000051}};
    ASSERT_EQ(table.RowCount(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table.Get(i, "No").AsInt32(), static_cast<int>(i + 1));
        EXPECT_EQ(table.Get(i, "BaseType").AsString(), expected[i].baseType);
        // Earth-centred display: the second converted value comes first
        EXPECT_EQ(table.Get(i, "Y").AsString(), FormatFloatPattern("0.0000", expected[i].x));
        EXPECT_EQ(table.Get(i, "SVs").AsInt32(), 10);
        EXPECT_NEAR(table.Get(i, "RMS").AsDouble(), std::sqrt(0.0029), 1e-9);
        EXPECT_NEAR(table.Get(i, "sY").AsDouble(), 0.03, 1e-9);
    }

    TArrayOfLinePoint track;
    TQVX_SolutionReader(*g.project, 2).ReadTrack(track);
    ASSERT_EQ(track.size(), 3u);
    EXPECT_EQ(track[0].Colour, 32768u);
    EXPECT_EQ(track[1].Colour, 255u);
    EXPECT_EQ(track[2].Colour, 238u | (171u << 8) | (71u << 16));
    EXPECT_EQ(track[2].Time, At(2));

    // without a chained base: the navigation positions of the same epochs
    TQVX_MemTable nav(SolutionTableFields());
    WriteSolutionTable(*g.project, 1, nav, RSolutionCoordSys{}, 0);
    ASSERT_EQ(nav.RowCount(), 0u);  // record set 1 has no Epochs rows
    g.project->ExecuteBound("INSERT INTO Epochs (FileID, RecID, GPSTime, X, Y, Z) VALUES (1, 1, ?, 1, 2, 3)",
                            {dao::Currency{At(1)}});
    WriteSolutionTable(*g.project, 1, nav, RSolutionCoordSys{}, 0);
    ASSERT_EQ(nav.RowCount(), 1u);
    EXPECT_EQ(nav.Get(0, "BaseType").AsString(), "Navigation");
    EXPECT_EQ(nav.Get(0, "Y").AsString(), "11.0000");

    // a display system that cannot convert shows "None"
    RSolutionCoordSys failing;
    failing.EarthCentred = false;
    failing.Convert = [](const double(&)[3], double(&out)[3]) {
        out[0] = out[1] = out[2] = NAN;
        return true;
    };
    TQVX_MemTable none(SolutionTableFields());
    WriteSolutionTable(*g.project, 2, none, failing, 0);
    EXPECT_EQ(none.Get(0, "Base X").AsString(), "None");
}

// The local frame of a vector: published directions at the equator and a pole-ward case.
TEST(SolutionReader, LocalFrameOfVectors) {
    const double a = 6378137.0;
    // base on the equator at 0° E: east is +Y, north +Z, up +X
    EXPECT_NEAR(VectorAzimuth(a, 0, 0, 0, 1, 0), 90, 1e-9);
    EXPECT_NEAR(VectorAzimuth(a, 0, 0, 0, 0, 1), 0, 1e-9);
    EXPECT_NEAR(VectorAzimuth(a, 0, 0, 0, -1, 0), 270, 1e-9);
    EXPECT_NEAR(VectorZenithAngle(a, 0, 0, 1, 0, 0), 0, 1e-9);
    EXPECT_NEAR(VectorZenithAngle(a, 0, 0, 0, 1, 0), 90, 1e-9);
    EXPECT_EQ(VectorAzimuth(0, 0, 0, 1, 0, 0), 90);  // no base: cannot be computed
    const RLocalSigmas s = CovarianceXYZToNEU(0, 0, 0.04, 0.09, 0.16, 0, 0, 0);
    EXPECT_NEAR(s.SU, 0.2, 1e-12);
    EXPECT_NEAR(s.SE, 0.3, 1e-12);
    EXPECT_NEAR(s.SN, 0.4, 1e-12);
    EXPECT_EQ(CovarianceXYZToNEU(0, 0, 1e-7, 1e-7, 1e-7, 0, 0, 0).SN, 0);
}
