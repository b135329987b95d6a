/*
 * Checks the legacy datum, ellipsoid and coordinate-system objects: their arithmetic, their texts
 * for PROJ.4 and MapInfo, and their loading and saving. The plain TEST cases need no database and
 * compare datum shifts with exact formulas or with values from PROJ's cct tool. The LegacyTables
 * cases load rows of the template copy, often change fields in memory and then look at the
 * resulting text. Load replaces what such a change set, so a test loads the row first and alters
 * it afterwards.
 */
#include "coordsys/legacy/LegacyTables.h"

#include "LegacyTestSupport.h"

#include "core/ProgramDatabase.h"
#include "core/ProgramRecordset.h"

#include <cmath>
#include <limits>

namespace qvx {
namespace {

using test::LegacyFixture;

// One arc-second in radians: pi / (180 * 3600), about 4.848e-6.
constexpr double kSec = M_PI / 648000.0;

// Fixes the sign convention: a positive Rz moves a point on the X axis towards negative Y, by
// about 30.92 m for one second. The cosine takes about 0.000075 m off X, far more than the
// tolerance, so a small-angle shortcut would fail here.
TEST(LegacyDatum, RzOneSecondAloneRotatesTheXAxisPoint) {
    TQVX_Datum d;
    d.SetRotations(0, 0, 1);
    const Vec3 out = d.ToWGS84({6378137, 0, 0});
    EXPECT_NEAR(out[0], 6378137 * std::cos(kSec), 1e-9);
    EXPECT_NEAR(out[1], -6378137 * std::sin(kSec), 1e-9);
    EXPECT_EQ(out[2], 0);
}

TEST(LegacyDatum, IdentityDatumKeepsPointsBothWays) {
    TQVX_Datum d;
    const Vec3 p{3512345.678, 1234567.891, 5234567.123};
    // Compared exactly, without a tolerance: a datum with no parameters must not disturb even the
    // last bit of an ordinary point.
    EXPECT_EQ(d.ToWGS84(p), p);
    EXPECT_EQ(d.FromWGS84(p), p);
}

// The identity datum's arithmetic on what is not an ordinary point, which
// stored coordinates carry: a negative zero or a component under 1e-15 m
// comes out as +0, and an infinite one spreads NaN through the other rows
// (0 * inf).
TEST(LegacyDatum, IdentityDatumOnZerosTinyAndNonFiniteComponents) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Vec3 in, out;
    };
    // The second and third rows mark the limit: 1e-16 becomes zero, while 1e-15 itself is kept. In
    // the fourth row X stays infinite, but Y and Z each add 0 * inf and become NaN; in the last
    // row a NaN reaches all three components.
    const Case cases[] = {
        {{-0.0, 6378137, 0}, {0.0, 6378137, 0.0}},
        {{1e-16, -1e-16, 6356752.314}, {0.0, 0.0, 6356752.314}},
        {{1e-15, 2e-15, -6356752.314}, {1e-15, 2e-15, -6356752.314}},
        {{inf, 1, 2}, {inf, nan, nan}},
        {{1, nan, 2}, {nan, nan, nan}},
    };
    // Plain equality is not enough here: it treats -0 and +0 as equal and NaN as different from
    // itself.
    const auto same = [](double a, double b) {
        return std::isnan(a) ? std::isnan(b) : a == b && std::signbit(a) == std::signbit(b);
    };
    TQVX_Datum d;
    for (const Case& c : cases) {
        const Vec3 to = d.ToWGS84(c.in), from = d.FromWGS84(c.in);
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(same(to[i], c.out[i])) << c.in[0] << ' ' << c.in[1] << ' ' << c.in[2] << " component " << i;
            EXPECT_TRUE(same(from[i], c.out[i])) << c.in[0] << ' ' << c.in[1] << ' ' << c.in[2] << " component " << i;
        }
    }
}

// Shifts are in metres, rotations in arc-seconds and scale in parts per million; the expected
// point is in metres.
struct HelmertCase {
    double t[3], r[3], ppm;
    double expect[3];
};

// echo "3512345.678 1234567.891 5234567.123" | cct -d 6 +proj=helmert +exact
//   +convention=coordinate_frame +x= +y= +z= +rx= +ry= +rz= +s=
const HelmertCase kHelmert[] = {
    {{23.57, -140.95, -79.8}, {0, -0.35, -0.79}, -0.22, {3512372.629087, 1234440.121800, 5234480.211473}},
    {{-0.9738, 1.9453, 0.5486},
     {-0.02755079017042466, -0.010049221360358535, -0.011359002880027598},
     0,
     {3512344.891240, 1234569.330544, 5234567.665380}},
    {{100, -200, 300}, {10, -20, 30}, 5, {3513150.339174, 1234116.903230, 5234492.842887}},
};

TEST(LegacyDatum, ToWGS84EqualsCoordinateFrameHelmertOfCct) {
    const Vec3 p{3512345.678, 1234567.891, 5234567.123};
    for (const auto& c : kHelmert) {
        TQVX_Datum d;
        d.Shift = {c.t[0], c.t[1], c.t[2]};
        d.SetRotations(c.r[0], c.r[1], c.r[2]);
        d.SetScalePpm(c.ppm);
        const Vec3 w = d.ToWGS84(p);
        // The reference values have six decimals, so a tighter tolerance would test their
        // rounding.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(w[i], c.expect[i], 1e-6) << i;
        // The inverse starts from the computed point, not the rounded reference, and can therefore
        // be held to a tighter limit.
        const Vec3 back = d.FromWGS84(w);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], p[i], 1e-7) << i;
    }
}

TEST(LegacyProj4, AnglesAndEllipsoidTexts) {
    // The first flag chooses N/S over E/W and the second asks for the letter; without a letter a
    // negative angle gets a minus sign. Whole degrees are written without seconds, and zero takes
    // the letter of the negative side.
    EXPECT_EQ(FormatProj4Angle(45.5, true, true), "45d30'0.00000000\"N");
    EXPECT_EQ(FormatProj4Angle(12, false, true), "12d0E");
    EXPECT_EQ(FormatProj4Angle(-87.5, false, true), "87d30'0.00000000\"W");
    // The degree part of -0.5 is 0, which cannot carry a sign, so the minus has to be written
    // separately.
    EXPECT_EQ(FormatProj4Angle(-0.5, true, false), "-0d30'0.00000000\"");
    EXPECT_EQ(FormatProj4Angle(0, true, true), "0d0S");
    // Seconds that round to 60 carry into the minutes.
    EXPECT_EQ(FormatProj4Angle(10.9999999999999, false, false), "11d0");
    TQVX_Ellipsoid e;
    e.A = 6378245;
    e.InvF = 298.3;
    // Without a PROJ name the axes are written out, with b = a * (1 - 1/InvF): 6378245 less about
    // 21381.98. Once a name is set, it replaces both axes.
    EXPECT_EQ(e.Proj4Text(), "+a=6378245.0 +b=6356863.0187730473");
    e.Proj4Name = "krass";
    EXPECT_EQ(e.Proj4Text(), "+ellps=krass");
}

class LegacyTables : public LegacyFixture {};

TEST_F(LegacyTables, TemplateRowsLoad) {
    TQVX_CoordSys cs(param_.get());
    cs.Load(1276);
    ASSERT_EQ(cs.ID, 1276);
    EXPECT_EQ(cs.ProjectionID, 20);
    EXPECT_EQ(cs.Proj4Name, "stere");
    EXPECT_EQ(cs.UnitName, "m");
    EXPECT_EQ(cs.Datum().ID, 104);
    EXPECT_EQ(cs.Datum().Ellipsoid.Proj4Name, "WGS84");
    EXPECT_EQ(cs.CatName, "Azimuthal Systems");
    TQVX_Datum pivot(param_.get());
    ASSERT_TRUE(pivot.Load(74));
    EXPECT_EQ(pivot.Ellipsoid.ID, 100);
    TQVX_Datum harn(param_.get());
    ASSERT_TRUE(harn.Load(1017));
    EXPECT_NEAR(harn.RotationSec[0], -0.0275508, 1e-7);
    for (int id : {62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 151, 1018, 5004}) {
        TQVX_Datum d(param_.get());
        EXPECT_TRUE(d.Load(id)) << id;
    }
    TQVX_Datum none(param_.get());
    // A datum that is not found is reported by the return value and leaves ID at 0.
    EXPECT_FALSE(none.Load(4242));
    EXPECT_EQ(none.ID, 0);
    cs.Load(987654);
    // After a failed load of a system only ID tells: it becomes 0 while other fields keep the
    // previous row's values. Test ID before using them.
    EXPECT_EQ(cs.ID, 0);
    EXPECT_EQ(cs.ProjectionID, 20);  // unchanged
}

TEST_F(LegacyTables, NewDatumIdsFollowTheLargestId) {
    // The template's largest datum is 5004: the first user datum is 10000.
    TQVX_Datum d(param_.get());
    d.Name = "first";
    d.Shift = {1, 2, 3};
    d.SetRotations(0.1, 0.2, 0.3);
    d.SetScalePpm(1.5);
    d.Ellipsoid.Load(param_.get(), 3);
    // Saving an object that was never loaded inserts a row and puts the new id into ID.
    d.Save();
    EXPECT_EQ(d.ID, 10000);
    // Moves the row up to leave a gap. The next id must be 10008, one above the largest, and not a
    // free number below it.
    param_->Execute("UPDATE [Datum] SET DatumID = 10007 WHERE DatumID = 10000");
    TQVX_Datum e(param_.get());
    e.Name = "second";
    e.Save();
    EXPECT_EQ(e.ID, 10008);
    TQVX_Datum back(param_.get());
    ASSERT_TRUE(back.Load(10007));
    EXPECT_EQ(back.Name, "first");
    EXPECT_NEAR(back.RotationSec[2], 0.3, 1e-12);
    EXPECT_NEAR(back.ScalePpm(), 1.5, 1e-9);
    EXPECT_EQ(back.Ellipsoid.ID, 3);
    EXPECT_TRUE(back.UserDefined);
    // Saving an existing row edits it and keeps its name.
    back.Name = "renamed";
    back.Shift[0] = 9;
    back.Save();
    TQVX_Datum again(param_.get());
    again.Load(10007);
    EXPECT_EQ(again.Name, "first");
    EXPECT_EQ(again.Shift[0], 9);
}

TEST_F(LegacyTables, Proj4TextsOfSystemRows) {
    TQVX_CoordSys cs(param_.get());
    cs.Load(383);
    EXPECT_EQ(cs.Proj4Text(), "+proj=tmerc +ellps=WGS84 +units=m +lon_0=0d0W +lat_0=0d0S +x_0=500000 +y_0=0 +k=0.9996");
    cs.Load(1500);
    // The trailing blank belongs to the expected text, as the comparison is exact.
    EXPECT_EQ(cs.Proj4Text(), "+proj=latlong +ellps=clrk66 ");
    // A type without a PROJ.4 form in the table has none.
    cs.ProjectionID = 18;
    EXPECT_EQ(cs.Proj4Text(), "");
    // Feet: false easting into metres, the unit to PROJ.
    cs.Load(383);
    cs.UnitID = 3;
    cs.UnitName = "ft";
    // 1000 ft * 0.3048 = 304.8: x_0 is written in metres although +units says ft.
    cs.FalseEasting = 1000;
    cs.L0 = -87.5;
    EXPECT_EQ(cs.Proj4Text(),
              "+proj=tmerc +ellps=WGS84 +units=ft +lon_0=87d30'0.00000000\"W +lat_0=0d0S +x_0=304.8 +y_0=0 +k=0.9996");
    cs.ProjectionID = 10;
    cs.LAT0 = -0.5;
    // For this projection type the text stops after lat_0, without false origin or scale, and the
    // latitude is written with a minus sign in place of a letter.
    EXPECT_EQ(cs.Proj4Text(), "+proj=tmerc +ellps=WGS84 +units=ft +lon_0=87d30'0.00000000\"W +lat_0=-0d30'0.00000000\" ");
}

TEST_F(LegacyTables, MapInfoClauses) {
    TQVX_CoordSys cs(param_.get());
    cs.Load(118);
    EXPECT_EQ(cs.MapInfoClause(), "Earth Projection 1,104");
    cs.Load(176);
    EXPECT_EQ(cs.MapInfoClause(), "NonEarth");
    cs.Load(383);
    EXPECT_EQ(cs.MapInfoClause(), "Earth Projection 8,104,7,0.000000000,0.000000000,0.999600000,500000.000000000,0.000000000");
    // A user datum writes its parameters.
    TQVX_Datum d(param_.get());
    d.Shift = {1, 2, 3};
    d.SetRotations(0.1, 0.2, 0.3);
    d.SetScalePpm(1.5);
    d.Ellipsoid.Load(param_.get(), 3);
    d.Save();
    // The clause depends on the datum of the row, so the row is pointed at the new datum and
    // loaded again.
    param_->ExecuteBound("UPDATE [CoordSys] SET RegionID = ? WHERE ID = 383", {d.ID});
    cs.Load(383);
    // In place of the datum's id come 9999, the ellipsoid, three shifts, three rotations and the
    // scale. The unit and the projection parameters follow as for a built-in datum.
    EXPECT_EQ(cs.MapInfoClause(),
              "Earth Projection 8, 9999, 3, 1.000000000, 2.000000000, 3.000000000, 0.100000000, 0.200000000, "
              "0.300000000, 1.500000000, 0,7,0.000000000,0.000000000,0.999600000,500000.000000000,0.000000000");
}

TEST_F(LegacyTables, GeographicOfRegionAndAssign) {
    TQVX_CoordSys cs(param_.get());
    cs.Load(383);
    cs.SwitchToGeographic();
    // Row 383 is on datum 104, and 118 is the longitude/latitude system of that datum.
    EXPECT_EQ(cs.ID, 118);
    cs.LoadGeographicOfRegion(62);
    EXPECT_EQ(cs.ID, 1500);
    cs.LoadGeographicOfRegion(424242);
    // A region without a geographic system leaves the object as it was, unlike Load with an
    // unknown id.
    EXPECT_EQ(cs.ID, 1500);
    // The copy must bring its datum and ellipsoid along; a system without a local datum gives a
    // null pointer for it, which callers have to check.
    TQVX_CoordSys copy(cs);
    EXPECT_EQ(copy.Datum().ID, 62);
    EXPECT_EQ(copy.Datum().Ellipsoid.Proj4Name, "clrk66");
    EXPECT_EQ(copy.LocalDatum(), nullptr);
}

}  // namespace
}  // namespace qvx
