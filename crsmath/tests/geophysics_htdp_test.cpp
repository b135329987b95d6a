// HTDP crustal-motion model: dates, frame changes against PROJ's cct over the
// EPSG and IERS parameters, plate velocities against PROJ's ITRF2008 plate
// motion models, the dislocation formulas against the screw-dislocation
// formula, HTDP's own example runs, the tables file, and the MDL_HTDP object.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "TransformListReader.h"
#include "geophysics/CSTransHTDP.h"
#include "geophysics/HtdpModel.h"
#include "geophysics/HtdpTables.h"
#include "geophysics_test_util.h"
#include "models_test_util.h"

namespace {

using namespace SpacialReferencing;
using geophysics_test::kShippedTables;
using geophysics_test::readText;

constexpr double kDeg = M_PI / 180;

// Installs tables for one test and puts the shipped ones back afterwards.
class TablesInUse {
public:
    explicit TablesInUse(std::shared_ptr<const HtdpTables> tables) { htdpUseTables(std::move(tables)); }
    ~TablesInUse() { htdpUseTables(shipped()); }
    static std::shared_ptr<const HtdpTables> shipped() {
        static const auto tables = htdpReadTablesFile(kShippedTables, nullptr);
        return tables;
    }
};

class Htdp : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(TablesInUse::shipped()) << kShippedTables;
        htdpUseTables(TablesInUse::shipped());
    }
};

// Geodetic (degrees, west longitude positive, as HTDP's inputs) to ECEF on GRS80.
std::array<double, 3> cartesian(double latDeg, double lonWDeg, double h) {
    std::array<double, 3> x;
    htdpGeodeticToCartesian(latDeg * kDeg, -lonWDeg * kDeg, h, x[0], x[1], x[2]);
    return x;
}

TEST(HtdpDates, DayMinutesAndModifiedJulianDays) {
    struct Case {
        double epoch;
        int minutes;
    } cases[] = {
        {2010.0, 79483680},         // the reference date 2010-01-01, MJD 55197
        {2010.001, 79483680},       // the same calendar day
        {1905.99, 0},               // before 1906
        {2002.8384, 75716640},      // 2002-11-03, the Alaska event
        {1940.38, 42865920},        // 1940-05-19, the first event of the list
        {2012.998, 1440 * 56292},   // 2012-12-31, day 366 of a leap year
        {2012.9997, 1440 * 56293},  // the 0.0004 shift reaches 2013-01-01
    };
    for (const auto& c : cases) EXPECT_EQ(htdpDayMinutes(c.epoch), c.minutes) << c.epoch;
    EXPECT_EQ(htdpModifiedJulianDay(1, 2010, 1), 55197);
    EXPECT_EQ(htdpModifiedJulianDay(11, 1858, 17), 0);  // MJD 0
    EXPECT_EQ(htdpModifiedJulianDay(3, 2000, 1) - htdpModifiedJulianDay(2, 2000, 28), 2);
    EXPECT_EQ(htdpDayMinutes(std::nan("")), 0);
}

// Frame changes at an epoch against cct over the NGS operations of proj.db
// (`projinfo -k operation EPSG:n -o PROJ`, coordinate-frame convention), with
// the input point X Y Z t given to `cct -d 6 <string>`.
TEST(HtdpFrames, AgreeWithEpsgOperationsThroughCct) {
    struct Case {
        int from, to;
        double x, y, z, t, ex, ey, ez;
    } cases[] = {
        // EPSG:7807 ITRF2008 to NAD83(2011)
        {15, 1, -849609.758616, -4818376.377806, 4077985.572094, 1997.0000, -849609.223973, -4818377.729252, 4077985.619081},
        {15, 1, -5473084.437247, -2494228.276800, 2115635.682228, 2005.5000, -5473083.607380, -2494229.619505, 2115635.387014},
        {15, 1, -5064674.135889, 3585989.176352, 1468500.379949, 2010.0000, -5064672.941109, 3585987.725735, 1468499.381265},
        {15, 1, -2351465.776485, -1527059.730393, 5710164.332366, 2020.0000, -2351464.619213, -1527060.767900, 5710164.065742},
        {15, 1, -6100522.544109, -998998.878422, -1565166.909764, 1997.0000, -6100521.545791, -999000.637025, -1565167.592285},
        // EPSG:7808 ITRF2008 to NAD83(PA11)
        {15, 12, -849609.758616, -4818376.377806, 4077985.572094, 1997.0000, -849609.181194, -4818377.839578, 4077985.603835},
        {15, 12, -5473084.437247, -2494228.276800, 2115635.682228, 2005.5000, -5473083.572189, -2494230.466504, 2115634.816869},
        {15, 12, -5064674.135889, 3585989.176352, 1468500.379949, 2010.0000, -5064673.873429, 3585986.699996, 1468498.746731},
        {15, 12, -2351465.776485, -1527059.730393, 5710164.332366, 2020.0000, -2351465.535001, -1527061.767476, 5710163.464854},
        {15, 12, -6100522.544109, -998998.878422, -1565166.909764, 1997.0000, -6100521.553750, -999001.025913, -1565167.740790},
        // EPSG:7809 ITRF2008 to NAD83(MA11)
        {15, 13, -849609.758616, -4818376.377806, 4077985.572094, 1997.0000, -849609.266120, -4818377.789657, 4077985.645126},
        {15, 13, -5473084.437247, -2494228.276800, 2115635.682228, 2005.5000, -5473083.726464, -2494229.842446, 2115635.153497},
        {15, 13, -5064674.135889, 3585989.176352, 1468500.379949, 2010.0000, -5064673.244539, 3585987.482090, 1468499.005869},
        {15, 13, -2351465.776485, -1527059.730393, 5710164.332366, 2020.0000, -2351465.235429, -1527060.948598, 5710163.807210},
        {15, 13, -6100522.544109, -998998.878422, -1565166.909764, 1997.0000, -6100521.606992, -999000.851401, -1565167.644655},
        // EPSG:6864 ITRF96 to NAD83(CORS96)
        {8, 1, -849609.758616, -4818376.377806, 4077985.572094, 1997.0000, -849609.230782, -4818377.727094, 4077985.621904},
        {8, 1, -5473084.437247, -2494228.276800, 2115635.682228, 2005.5000, -5473083.618259, -2494229.612574, 2115635.398022},
        {8, 1, -5064674.135889, 3585989.176352, 1468500.379949, 2010.0000, -5064672.949318, 3585987.733903, 1468499.406654},
        {8, 1, -2351465.776485, -1527059.730393, 5710164.332366, 2020.0000, -2351464.660935, -1527060.765117, 5710164.104081},
        {8, 1, -6100522.544109, -998998.878422, -1565166.909764, 1997.0000, -6100521.536356, -999000.636462, -1565167.583166},
        // EPSG:6865 ITRF97 to NAD83(CORS96)
        {9, 1, -849609.758616, -4818376.377806, 4077985.572094, 1997.0000, -849609.226238, -4818377.720592, 4077985.631854},
        {9, 1, -5473084.437247, -2494228.276800, 2115635.682228, 2005.5000, -5473083.596224, -2494229.606274, 2115635.430877},
        {9, 1, -5064674.135889, 3585989.176352, 1468500.379949, 2010.0000, -5064672.923068, 3585987.721072, 1468499.441162},
        {9, 1, -2351465.776485, -1527059.730393, 5710164.332366, 2020.0000, -2351464.618562, -1527060.747814, 5710164.137101},
        {9, 1, -6100522.544109, -998998.878422, -1565166.909764, 1997.0000, -6100521.534187, -999000.638486, -1565167.564580},
        // EPSG:6866 ITRF2000 to NAD83(CORS96)
        {11, 1, -849609.758616, -4818376.377806, 4077985.572094, 1997.0000, -849609.220855, -4818377.721961, 4077985.619675},
        {11, 1, -5473084.437247, -2494228.276800, 2115635.682228, 2005.5000, -5473083.596417, -2494229.613863, 2115635.403936},
        {11, 1, -5064674.135889, 3585989.176352, 1468500.379949, 2010.0000, -5064672.929397, 3585987.719012, 1468499.406929},
        {11, 1, -2351465.776485, -1527059.730393, 5710164.332366, 2020.0000, -2351464.612642, -1527060.763476, 5710164.096565},
        {11, 1, -6100522.544109, -998998.878422, -1565166.909764, 1997.0000, -6100521.536943, -999000.633934, -1565167.585506},
    };
    for (const auto& c : cases) {
        double x, y, z;
        ASSERT_TRUE(htdpTransformPoint(&c.t, c.from, c.to, false, c.x, c.y, c.z, false, &x, &y, &z, &c.t));
        EXPECT_NEAR(x, c.ex, 1e-4) << c.from << "->" << c.to << " at " << c.t;
        EXPECT_NEAR(y, c.ey, 1e-4) << c.from << "->" << c.to << " at " << c.t;
        EXPECT_NEAR(z, c.ez, 1e-4) << c.from << "->" << c.to << " at " << c.t;
    }
}

TEST(HtdpFrames, RoundTripsAndCodeRules) {
    const auto p = cartesian(40, 100, 250);
    for (double t : {1990.0, 2010.0, 2025.0}) {
        double a[3], b[3];
        ASSERT_TRUE(htdpTransformPoint(&t, 1, 15, false, p[0], p[1], p[2], false, &a[0], &a[1], &a[2], &t));
        ASSERT_TRUE(htdpTransformPoint(&t, 15, 1, false, a[0], a[1], a[2], false, &b[0], &b[1], &b[2], &t));
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(b[i], p[i], 1e-5) << t;
    }
    const double t = 2003.0;
    double a[3], b[3];
    // The hub to itself is the identity; code 0 changes positions like code 1.
    ASSERT_TRUE(htdpTransformPoint(&t, 8, 8, false, p[0], p[1], p[2], false, &a[0], &a[1], &a[2], &t));
    EXPECT_EQ(a[0], p[0]);
    EXPECT_EQ(a[2], p[2]);
    ASSERT_TRUE(htdpTransformPoint(&t, 0, 15, false, p[0], p[1], p[2], false, &a[0], &a[1], &a[2], &t));
    ASSERT_TRUE(htdpTransformPoint(&t, 1, 15, false, p[0], p[1], p[2], false, &b[0], &b[1], &b[2], &t));
    EXPECT_EQ(a[0], b[0]);
    double vx = 1, vy = 2, vz = 3;
    EXPECT_EQ(htdpConvertVelocity(p[0], p[1], p[2], vx, vy, vz, 0, 15), kHtdpFailed);
    // Codes outside 0..15 fail without writing the outputs.
    double untouched[3] = {7, 7, 7};
    for (int code : {-1, 16}) {
        EXPECT_FALSE(
            htdpTransformPoint(&t, code, 15, false, p[0], p[1], p[2], false, &untouched[0], &untouched[1], &untouched[2], &t));
        EXPECT_FALSE(
            htdpTransformPoint(&t, 15, code, false, p[0], p[1], p[2], false, &untouched[0], &untouched[1], &untouched[2], &t));
    }
    // So do epochs that are no dates.
    for (double bad : {std::nan(""), 1e9}) {
        EXPECT_FALSE(
            htdpTransformPoint(&bad, 15, 15, false, p[0], p[1], p[2], false, &untouched[0], &untouched[1], &untouched[2], &t));
        EXPECT_FALSE(
            htdpTransformPoint(&t, 15, 15, false, p[0], p[1], p[2], false, &untouched[0], &untouched[1], &untouched[2], &bad));
    }
    EXPECT_EQ(untouched[0], 7);
}

// The velocity conversion of HTDP's example output_tvfile.out: ITRF2000 to
// NAD 83 at 38 N, 123 W: (-13.27, -2.07, -8.22) mm/yr to (3.31, -1.42, 2.95).
// Our ITRF2000 row comes from EPSG:6866, whose rates differ from that
// program's by up to 0.05 mm/yr.
TEST(HtdpFrames, ConvertsVelocitiesAsHtdpExample) {
    const auto p = cartesian(38, 123, 0);
    double vx, vy, vz, vn, ve, vu;
    htdpNeuToCartesian(38 * kDeg, -123 * kDeg, -12, -10, 2, vx, vy, vz);
    EXPECT_NEAR(vx, -13.27, 0.006);
    EXPECT_NEAR(vy, -2.07, 0.006);
    EXPECT_NEAR(vz, -8.22, 0.006);
    ASSERT_EQ(htdpConvertVelocity(p[0], p[1], p[2], vx, vy, vz, kHtdpItrf2000, kHtdpNad83), kHtdpOk);
    EXPECT_NEAR(vx, 3.31, 0.06);
    EXPECT_NEAR(vy, -1.42, 0.06);
    EXPECT_NEAR(vz, 2.95, 0.06);
    htdpCartesianToNeu(38 * kDeg, -123 * kDeg, vx, vy, vz, vn, ve, vu);
    EXPECT_NEAR(vn, 2.70, 0.06);
    EXPECT_NEAR(ve, 3.55, 0.06);
    EXPECT_NEAR(vu, 1.34, 0.06);
}

// ITRF2008 plate velocities (mm/yr, Cartesian) as the yearly displacement of
// the point under `cct -d 9 +init=ITRF2008:PLATE` (t = 2010 and 2011). The
// model adds (0.41, 0.22, 0.41) mm/yr to these plates; the Mariana plate gets
// no offset but the ITRF2000-to-ITRF2008 rates: its reference is the yearly
// displacement under the pipeline of a helmert with the Mariana rotation
// (position vector), EPSG:6866 and the inverse of EPSG:7807.
TEST_F(Htdp, PlateVelocitiesAgreeWithPlateMotionModels) {
    struct Case {
        double lat, lonE, vx, vy, vz;
        bool offset;
        int region;
    } cases[] = {
        {55, -100, -18.444276, -0.573917, -2.656172, true, 11},       // Manitoba, NOAM
        {53, -60, -17.888811, -1.792856, 5.607620, true, 11},         // Labrador, NOAM
        {18.2, -66.5, 7.452149, 7.309943, 11.427803, true, 12},       // Puerto Rico, CARB
        {19.5, -155.5, -15.565669, 61.687827, 32.458947, true, 13},   // Hawaii, PCFC
        {-14.3, -170.7, -18.351868, 60.943253, 32.631499, true, 13},  // American Samoa, PCFC
        {13.4, 144.7, 7.086643, 8.291937, 3.938992, false, 16},       // Guam, Mariana
        {15.2, 145.75, 6.982469, 8.361157, 3.948149, false, 16},      // Saipan, Mariana
    };
    for (const auto& c : cases) {
        double lonW = -c.lonE * kDeg;
        if (lonW < 0) lonW += 2 * M_PI;
        int region = 0;
        double vn, ve, vu, vx, vy, vz;
        ASSERT_EQ(htdpVelocityAt(c.lat * kDeg, lonW, 0, 2010, kHtdpItrf2008, region, vn, ve, vu), kHtdpOk) << c.lat;
        EXPECT_EQ(region, c.region) << c.lat;
        htdpNeuToCartesian(c.lat * kDeg, c.lonE * kDeg, vn, ve, vu, vx, vy, vz);
        const double o[3] = {c.offset ? 0.41 : 0, c.offset ? 0.22 : 0, c.offset ? 0.41 : 0};
        EXPECT_NEAR(vx, c.vx + o[0], 0.01) << c.lat;
        EXPECT_NEAR(vy, c.vy + o[1], 0.01) << c.lat;
        EXPECT_NEAR(vz, c.vz + o[2], 0.01) << c.lat;
    }
}

TEST_F(Htdp, RegionsAndTheirFailures) {
    struct Case {
        double lat, lonE;
        int region, status;
    } cases[] = {
        {35.8, 238.2, 1, kHtdpGridMissing},   // the south-west corner of grid 1
        {36.0, 239.49, 1, kHtdpGridMissing},  // its east edge, before grid 2 behind it
        {37, -122, 3, kHtdpGridMissing},      // California
        {40, -100, 6, kHtdpGridMissing},      // Kansas (grid 6 covers the states east of the Rockies)
        {28, -81, 6, kHtdpGridMissing},       // Florida
        {60, -150, 8, kHtdpGridMissing},      // Alaska
        {48, 11, 0, kHtdpOutsideModel},       // Europe
        {0, 0, 0, kHtdpOutsideModel},         // near Africa
    };
    for (const auto& c : cases) {
        double lonW = -c.lonE * kDeg;
        while (lonW < 0) lonW += 2 * M_PI;
        EXPECT_EQ(htdpRegionOf(c.lat * kDeg, lonW), c.region) << c.lat << " " << c.lonE;
        int region = -1;
        double vn = 1, ve = 1, vu = 1;
        EXPECT_EQ(htdpVelocityAt(c.lat * kDeg, lonW, 0, 2010, kHtdpItrf2008, region, vn, ve, vu), c.status);
        if (c.status == kHtdpGridMissing) {
            EXPECT_NE(htdpStatusText(c.status, region)
                          .find("velocity grid of region " + std::to_string(c.region) + " is not available"),
                      std::string::npos);
        }
        // Motion fails (never zero velocity); the frame change alone still works.
        const double t1 = 2005, t2 = 2015;
        double x, y, z;
        int status = 0;
        EXPECT_FALSE(htdpTransformPoint(&t1, 15, 15, true, c.lat * kDeg, c.lonE * kDeg, 0, true, &x, &y, &z, &t2, &status));
        EXPECT_EQ(status, c.status);
    }
}

// A tables file made by the test with velocity-grid values: nodes hold
// (i + 10 j, -i, j) for grid g as (north, east, up) + 1000 g.
std::string tablesWithGrids() {
    std::string text = readText(kShippedTables);
    std::ostringstream grids;
    grids << "VELOCITY-GRIDS " << kHtdpGridValueCount << "\n";
    for (int g = 0; g < kHtdpGridCount; ++g)
        for (int j = 0; j <= kHtdpGrids[g].ny; ++j)
            for (int i = 0; i <= kHtdpGrids[g].nx; ++i) grids << 1000 * g + i + 10 * j << " " << -i << " " << j << "\n";
    text.insert(text.rfind("END"), grids.str());
    return text;
}

TEST_F(Htdp, GridVelocitiesInterpolateTheNodes) {
    std::string error;
    auto tables = htdpParseTables(tablesWithGrids(), &error);
    ASSERT_TRUE(tables) << error;
    TablesInUse use(tables);
    struct Case {
        int region;
        double i, j;  // node coordinates (fractions between nodes)
    } cases[] = {{1, 0, 0}, {1, 3, 7}, {2, 50.5, 20.25}, {3, 96, 64}, {6, 10, 10}, {8, 4, 5}, {8, 0.5, 0.5}, {10, 7, 9}};
    for (const auto& c : cases) {
        const auto& g = kHtdpGrids[c.region - 1];
        const double lonE = g.west + c.i * (g.east - g.west) / g.nx, lat = g.south + c.j * (g.north - g.south) / g.ny;
        double vn, ve, vu;
        ASSERT_EQ(htdpModelVelocity(lat * kDeg, (360 - lonE) * kDeg, c.region, vn, ve, vu), kHtdpOk);
        EXPECT_NEAR(vn, 1000 * (c.region - 1) + c.i + 10 * c.j, 1e-6) << c.region;
        EXPECT_NEAR(ve, -c.i, 1e-6) << c.region;
        EXPECT_NEAR(vu, c.region >= 7 ? 0.0 : c.j, 1e-6) << c.region;  // Alaska grids: no vertical motion
    }
    // The first node of grid 6 through the velocity at a point.
    int region;
    double vn, ve, vu;
    ASSERT_EQ(htdpVelocityAt(24.0 * kDeg, (360 - 250.0) * kDeg, 0, 2010, 15, region, vn, ve, vu), kHtdpOk);
    EXPECT_EQ(region, 6);
    EXPECT_NEAR(vn, 5000, 1e-6);
}

TEST(HtdpEvents, SignCountsEventsBetweenReferenceDateAndEpoch) {
    const int alaska = 75716640, baja = htdpDayMinutes(2010.26);  // 2002-11-03 and 2010-04-04
    struct Case {
        int event;
        double epoch;
        int sign;
    } cases[] = {{alaska, 2001.0, -1}, {alaska, 2005.0, 0}, {alaska, 2002.8384, 0},
                 {baja, 2009.0, 0},    {baja, 2011.0, 1},   {baja, 2010.26, 1}};
    for (const auto& c : cases) EXPECT_EQ(htdpEventSign(c.event, htdpDayMinutes(c.epoch)), c.sign) << c.epoch;
}

// A vertical strike-slip patch long enough to stand for an infinite fault
// matches the screw dislocation u = (U/pi)(atan((d+W)/y) - atan(d/y)).
TEST(HtdpDislocation, LongVerticalStrikeSlipIsAScrewDislocation) {
    const HtdpPatch patch{0, 1e7, 0, 0, 2.0, 0, M_PI / 2, 1000, 15000};
    for (double y : {-40000.0, -5000.0, -300.0, 250.0, 8000.0, 60000.0}) {
        double ux, uy, uz;
        htdpPatchDisplacement(patch, 0, y, ux, uy, uz);
        const double expected = 2.0 / M_PI * (std::atan((1000 + 15000) / y) - std::atan(1000 / y));
        EXPECT_NEAR(ux, expected, 1e-4 * std::fabs(expected)) << y;
        EXPECT_NEAR(uz, 0, 1e-4 * std::fabs(expected)) << y;
    }
}

// The general forms just below the switch, extrapolated linearly to a
// vertical dip, meet the vertical forms used just above it.
TEST(HtdpDislocation, VerticalAndGeneralFormsAgreeAcrossTheSwitch) {
    for (double slip : {0.0, 1.0}) {
        HtdpPatch patch{0.7, 12000, 0, 0, 1.5 * slip, 1.0 - slip, 0, 2000, 9000};
        for (const auto& at : {std::array<double, 2>{3000, 7000}, {-15000, -2000}, {500, -20000}}) {
            double g1[3], g2[3], v[3];
            patch.dip = M_PI / 2 - 0.0101;
            htdpPatchDisplacement(patch, at[0], at[1], g1[0], g1[1], g1[2]);
            patch.dip = M_PI / 2 - 0.0201;
            htdpPatchDisplacement(patch, at[0], at[1], g2[0], g2[1], g2[2]);
            patch.dip = M_PI / 2 - 0.0099;
            htdpPatchDisplacement(patch, at[0], at[1], v[0], v[1], v[2]);
            const double scale = std::max({std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2])});
            ASSERT_GT(scale, 1e-4);
            for (int i = 0; i < 3; ++i) {
                const double extrapolated = g1[i] + (g1[i] - g2[i]) * 0.0101 / 0.01;
                EXPECT_NEAR(v[i], extrapolated, 2e-3 * scale) << slip << " " << at[0] << " " << i;
            }
        }
    }
}

// HTDP's example output_dfile2.out: the displacement at "beta" (36 40 11.28 N,
// 121 46 19.92 W) from 1989-10-16 to 1989-10-18, across the Loma Prieta
// earthquake: 0.074 m north, -0.001 east, -0.004 up (printed to 1 mm; two
// days of velocity add 0.2 mm).
TEST_F(Htdp, EarthquakeDisplacementMatchesHtdpExample) {
    const double lat = (36 + 40 / 60.0 + 11.28 / 3600) * kDeg, lonW = (121 + 46 / 60.0 + 19.92 / 3600) * kDeg;
    double la, lo, h, dn, de, du;
    htdpDisplace(lat, lonW, 0, htdpDayMinutes(1989.789), htdpDayMinutes(1989.795), 0, 0, 0, la, lo, h, dn, de, du);
    EXPECT_NEAR(dn, 0.074, 0.0008);
    EXPECT_NEAR(de, -0.001, 0.0008);
    EXPECT_NEAR(du, -0.004, 0.0008);
    // A year later nothing more happened there (no event counts between).
    htdpDisplace(lat, lonW, 0, htdpDayMinutes(1990.0), htdpDayMinutes(1991.0), 0, 0, 0, la, lo, h, dn, de, du);
    EXPECT_NEAR(std::hypot(dn, de), 0, 1e-9);
}

// Which events count between two dates: the 2010-04-04 El Mayor-Cucapah
// event (radius 500 km) near Mexicali, and none far from every epicentre.
TEST_F(Htdp, EventsCountWithinTheirDatesAndRadius) {
    struct Case {
        double latDeg, lonWDeg, t1, t2;
        bool moves;
    } cases[] = {
        {32.4, 115.3, 2009.0, 2011.0, true},    // across the event
        {32.4, 115.3, 2011.0, 2012.0, false},   // after it
        {32.4, 115.3, 2010.25, 2010.27, true},  // the day before to after
        {40.0, 100.0, 1930.0, 2015.0, false},   // Kansas: 1500 km and more from every epicentre
        {5.0, 330.0, 1930.0, 2015.0, false},    // the Atlantic
    };
    for (const auto& c : cases) {
        double la, lo, h, dn, de, du;
        htdpDisplace(c.latDeg * kDeg, c.lonWDeg * kDeg, 0, htdpDayMinutes(c.t1), htdpDayMinutes(c.t2), 0, 0, 0, la, lo, h, dn, de,
                     du);
        const double moved = std::sqrt(dn * dn + de * de + du * du);
        if (c.moves)
            EXPECT_GT(moved, 0.001) << c.latDeg << " " << c.t1;
        else
            EXPECT_LT(moved, 1e-9) << c.latDeg << " " << c.t1;
    }
}

TEST_F(Htdp, PostSeismicMotionAfterTheAlaskaEvent) {
    // 63 N, 147 W lies in the post-seismic grid; from 2003 to 2008 the point
    // moves by A (f(2008) - f(2003)) besides the coseismic terms, which cancel.
    const double lat = 63 * kDeg, lonW = 147 * kDeg;
    double la, lo, h, dn1, de1, du1, dn2, de2, du2;
    htdpDisplace(lat, lonW, 0, htdpDayMinutes(2003.0), htdpDayMinutes(2008.0), 0, 0, 0, la, lo, h, dn1, de1, du1);
    htdpDisplace(lat, lonW, 0, htdpDayMinutes(2003.0), htdpDayMinutes(2003.5), 0, 0, 0, la, lo, h, dn2, de2, du2);
    EXPECT_GT(std::hypot(dn1, de1), 0.01);
    // Relaxation slows: half a year gives more than a tenth of five years.
    EXPECT_GT(std::hypot(dn2, de2), 0.1 * std::hypot(dn1, de1));
    EXPECT_LT(std::hypot(dn2, de2), std::hypot(dn1, de1));
    // Moving the point across the event and back removes the displacement.
    double back[3];
    htdpDisplace(lat, lonW, 0, htdpDayMinutes(2001.0), htdpDayMinutes(2005.0), 0, 0, 0, la, lo, h, dn1, de1, du1);
    htdpDisplace(la, lo, h, htdpDayMinutes(2005.0), htdpDayMinutes(2001.0), 0, 0, 0, back[0], back[1], back[2], dn2, de2, du2);
    EXPECT_GT(std::hypot(dn1, de1), 0.1);  // the 2002 Denali earthquake
    EXPECT_NEAR(back[0], lat, 1e-9);
    EXPECT_NEAR(back[1], lonW, 1e-9);
}

// HTDP's example output_test_NAmerica_alt.out (NAD 83 (2011) at 2010.0 to
// ITRF2014 at 2010.0, a pure frame change) with its ITRF2014 positions taken
// to ITRF2008 by `cct +init=ITRF2014:ITRF2008` at 2010.0: latitude, west
// longitude (degrees), height.
TEST_F(Htdp, FrameChangeReproducesHtdpExample) {
    struct Case {
        const char* name;
        double lat, lonW, h, elat, elonW, eh;
    } cases[] = {
        {"Kansas", 40.0, 100.0, 0.0, 40.00000628430, 100.00001144381, -0.9642},
        {"California", 37.0, 122.0, 0.0, 37.00000343651, 122.00001502677, -0.5466},
        {"Washington", 48.0, 124.0, 0.0, 48.00000388315, 124.00001795187, -0.2850},
        {"Maine", 45.0, 69.0, 0.0, 45.00001019881, 69.00000291772, -1.1363},
        {"Florida", 28.0, 81.0, 0.0, 28.00000563871, 81.00000467791, -1.5544},
        {"Puerto Rico", 18.2, 66.5, 0.0, 18.20000393142, 66.49999946437, -1.8794},
        {"Alaska", 65.0, 152.0, 0.0, 64.99999857114, 152.00002884534, 0.4851},
        {"near Africa", 0.0, 0.0, 0.0, 0.00000503720, 359.99997979543, -1.0065},
    };
    const double t = 2010.0;
    for (const auto& c : cases) {
        double lat, lon, h;
        ASSERT_TRUE(htdpTransformPoint(&t, 1, 15, true, c.lat * kDeg, -c.lonW * kDeg, c.h, true, &lat, &lon, &h, &t));
        double lonW = -lon / kDeg;
        if (lonW < 0) lonW += 360;
        // 0.1 mm horizontally; the example prints heights to 1 mm.
        EXPECT_NEAR(lat / kDeg, c.elat, 1e-4 / 111000) << c.name;
        EXPECT_NEAR(lonW, c.elonW, 1e-4 / (111000 * std::cos(c.lat * kDeg))) << c.name;
        EXPECT_NEAR(h, c.eh, 0.0006) << c.name;
    }
}

// HTDP's example runs output_test_Mariana.out and output_test_Pacific.out
// (NAD 83 (MA11) and (PA11) at 2010.0 to ITRF2014 at 2020.0) and Puerto Rico
// of output_test_NAmerica.out, with the ITRF2014 positions taken to ITRF2008
// by `cct +init=ITRF2014:ITRF2008` at 2020.0. Heights are printed to 1 mm.
// The Mariana velocities pass through our ITRF2000 relation (EPSG:6866),
// whose rates differ from that program's by 0.04 mm/yr: 0.3 mm in ten years.
TEST_F(Htdp, MotionReproducesHtdpExamples) {
    struct Case {
        const char* name;
        int from;
        double lat, lonW, h, elat, elonW, eh, tolerance;
    } cases[] = {
        {"Puerto Rico", 1, 18.2, 66.5, 0.0, 18.20000505350, 66.49999849927, -1.8778, 1e-4},
        {"Guam", 13, 13.4, 215.3, 0.0, 13.40000887212, 215.30000901256, 1.9779, 3e-4},
        {"Saipan", 13, 15.2, 214.25, 0.0, 15.20000827018, 214.25000923519, 1.9619, 3e-4},
        {"Hawaii", 12, 19.5, 155.5, 0.0, 19.50001230916, 155.50003106355, 0.1741, 1e-4},
        {"American Samoa", 12, -14.3, 170.7, 0.0, -14.29998420302, 170.70003467428, 0.3876, 1e-4},
    };
    const double t1 = 2010.0, t2 = 2020.0;
    for (const auto& c : cases) {
        double lat, lon, h;
        ASSERT_TRUE(htdpTransformPoint(&t1, c.from, 15, true, c.lat * kDeg, -c.lonW * kDeg, c.h, true, &lat, &lon, &h, &t2));
        double lonW = -lon / kDeg;
        if (lonW < 0) lonW += 360;
        EXPECT_NEAR((lat / kDeg - c.elat) * 111000, 0, c.tolerance) << c.name;
        EXPECT_NEAR((lonW - c.elonW) * 111000 * std::cos(c.lat * kDeg), 0, c.tolerance) << c.name;
        EXPECT_NEAR(h, c.eh, 0.0006) << c.name;
    }
}

}  // namespace
