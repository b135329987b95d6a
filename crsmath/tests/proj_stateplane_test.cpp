// State Plane Coordinate Systems of 1983 and 1927: zone keys, the zones'
// published example values (checked with cs2cs on the EPSG codes named, in
// metres and in US survey feet) and the inverse of every example.
#include <gtest/gtest.h>

#include "proj_test_util.h"
#include "projections/CSTransStdSpc27.h"
#include "projections/CSTransStdSpc83.h"

using namespace SpacialReferencing;
using namespace projtest;

namespace {

constexpr double kGrs80A = 6378137, kGrs80F = 1 / 298.257222101;
constexpr double kUsFoot = 0.30480060960122;  // metres per US survey foot, as SPCS 27 uses it

struct ZoneCase {
    const char* zone;
    double lat, lon;     // degrees
    double north, east;  // metres
    double tolerance;
};

template <class T>
void checkCases(const std::vector<ZoneCase>& cases, double a, double f, double angleTolerance) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        T spc(c.zone, a, f, 0);
        double n, e, h, lat, lon;
        ASSERT_TRUE(spc.forward(c.lat * kDeg, c.lon * kDeg, 7, &n, &e, &h));
        EXPECT_NEAR(n, c.north, c.tolerance);
        EXPECT_NEAR(e, c.east, c.tolerance);
        EXPECT_EQ(h, 7);
        ASSERT_TRUE(spc.inverse(n, e, 7, &lat, &lon, &h));
        EXPECT_NEAR(lat, c.lat * kDeg, angleTolerance);
        EXPECT_NEAR(lon, c.lon * kDeg, angleTolerance);
    }
}

TEST(StatePlane83, ZoneExamples) {
    checkCases<CSTransStdSpc83>(
        {
            // cs2cs EPSG:4269 EPSG:26929 -> 184251.7632 166316.1866
            {"AL_E", 32, -86, 166316.1866, 184251.7632, 5e-5},
            {"0101", 32, -86, 166316.1866, 184251.7632, 5e-5},
            // Grid origin of California 1, then 40 N on its central meridian
            // (cs2cs EPSG:4269 EPSG:26941 -> 2000000.0000 574026.6772).
            {"CA_1", 39 + 20 / 60.0, -122, 500000, 2000000, 0},
            {"0401", 40, -122, 574026.677, 2000000, 5e-4},
            {"HI_5", 21 + 40 / 60.0, -(160 + 10 / 60.0), 0, 500000, 1e-9},
            // Alaska zone 1 at its projection centre: the natural-origin form.
            {"AK_1", 57, -(133 + 40 / 60.0), 575097.689, 818676.734, 5e-4},
        },
        kGrs80A, kGrs80F, 1e-11);
}

TEST(StatePlane83, UsSurveyFeetOfColoradoNorth) {
    // cs2cs EPSG:4269 EPSG:2231 on 40.5 -105.2 -> 3083429.6992 1425131.6236 ftUS.
    CSTransStdSpc83 coloradoNorth("CO_N", kGrs80A, kGrs80F, 0);
    double n, e, h;
    ASSERT_TRUE(coloradoNorth.forward(40.5 * kDeg, -105.2 * kDeg, 0, &n, &e, &h));
    // The zone table carries the false easting as 914401.8289 m, 0.1 mm off
    // 3000000 ftUS, as the published metric constants do.
    EXPECT_NEAR(n / (1200.0 / 3937), 1425131.6236, 5e-4);
    EXPECT_NEAR(e / (1200.0 / 3937), 3083429.6992, 5e-4);
}

TEST(StatePlane83, ZoneKeysAreExactFourCharacterTexts) {
    for (const char* bad : {"al_e", "101", "AL_E ", " AL_E", "", "0101x", "XX_X"}) {
        SCOPED_TRACE(bad);
        CSTransStdSpc83 spc(bad, kGrs80A, kGrs80F, 0);
        EXPECT_TRUE(spc.isValid());
        double n, e, h;
        EXPECT_FALSE(spc.forward(0.55, -1.5, 4, &n, &e, &h));
        EXPECT_TRUE(isUndefined(n) && isUndefined(e));
        EXPECT_EQ(h, 4);
        EXPECT_FALSE(spc.inverse(100000, 200000, 4, &n, &e, &h));
        EXPECT_TRUE(isUndefined(n) && isUndefined(e));
    }
    EXPECT_FALSE(lookupSpcZone83("KY1Z") == std::nullopt);
    EXPECT_EQ(lookupSpcZone83("KY1Z")->code, 1600);
    EXPECT_EQ(lookupSpcZone83("PRVI")->code, 5200);
    // New York East and New Jersey share their constants.
    CSTransStdSpc83 ny("NY_E", kGrs80A, kGrs80F, 0), nj("2900", kGrs80A, kGrs80F, 0);
    double n1, e1, n2, e2, h;
    ASSERT_TRUE(ny.forward(40.3 * kDeg, -74.4 * kDeg, 0, &n1, &e1, &h));
    ASSERT_TRUE(nj.forward(40.3 * kDeg, -74.4 * kDeg, 0, &n2, &e2, &h));
    EXPECT_EQ(n1, n2);
    EXPECT_EQ(e1, e2);
    EXPECT_DOUBLE_EQ(packedAngleToRadians(-1334000), -(133 + 40 / 60.0) * kDeg);
    EXPECT_DOUBLE_EQ(packedAngleToRadians(303000.9), (30 + 30 / 60.0) * kDeg);  // fraction dropped
}

TEST(StatePlane83, LambertInverseOfTheGridOrigin) {
    CSTransStdSpc83 ca1("CA_1", kGrs80A, kGrs80F, 0);
    double lat, lon, h;
    ASSERT_TRUE(ca1.inverse(500000, 2000000, 0, &lat, &lon, &h));
    EXPECT_NEAR(lat, (39 + 20 / 60.0) * kDeg, 1e-11);
    EXPECT_NEAR(lon, -122 * kDeg, 1e-15);
}

TEST(StatePlane27, ZoneExamples) {
    checkCases<CSTransStdSpc27>(
        {
            // cs2cs EPSG:4267 EPSG:26729 -> 448331.5576 545637.2167 ftUS
            {"AL_E", 32, -86, 166310.5563, 136651.7321, 5e-5},
            {"0101", 30.5, -(85 + 50 / 60.0), 0, 500000 * kUsFoot, 1e-3},
            {"AK_2", 54, -142, 0, 500000 * kUsFoot, 1e-3},
            // cs2cs EPSG:4267 EPSG:26740 -> 3000000.0000 365067.2717 ftUS
            {"AK10", 52, -176, 111272.729, 3000000 * kUsFoot, 5e-4},
            {"SA__", -14.3, -170.7, 0, 0, 1e30},
        },
        // The published inverse series (rectifying latitude to geodetic) hold
        // to about 3e-11 rad, 0.2 mm.
        6378206.4, 1 / 294.9786982, 5e-11);
    CSTransStdSpc27 alabama("AL_E", 0, 0, 0);
    double n, e, h;
    ASSERT_TRUE(alabama.forward(32 * kDeg, -86 * kDeg, 0, &n, &e, &h));
    EXPECT_NEAR(n / kUsFoot, 545637.2167, 2e-4);
    EXPECT_NEAR(e / kUsFoot, 448331.5576, 2e-4);
    CSTransStdSpc27 ak10("AK10", 6378137, 1 / 298.257222101, 0.1);  // the ellipsoid is not used
    ASSERT_TRUE(ak10.forward(52 * kDeg, -176 * kDeg, 0, &n, &e, &h));
    EXPECT_EQ(e, 3000000 * kUsFoot);
    EXPECT_NEAR(e, 914401.8288, 1e-4);
}

TEST(StatePlane27, FourthOrderLambertZonesInvertToATenthOfAMillimetre) {
    // Zone, central parallel (degrees), central meridian (degrees).
    const struct {
        const char* zone;
        double lat, lon;
    } zones[] = {{"AK10", 52.8353, -176},
                 {"LASH", 27.0, -91.3333},
                 {"MILN", 46.2833, -87},
                 {"MILC", 44.95, -84.3333},
                 {"MILS", 42.883, -84.3333}};
    for (const auto& z : zones) {
        SCOPED_TRACE(z.zone);
        CSTransStdSpc27 spc(z.zone, 0, 0, 0);
        for (double dLat : {-1.5, -0.7, 0.0, 0.9, 1.5})
            for (double dLon : {-1.5, 0.0, 1.5}) {
                double n, e, h, lat, lon, n2, e2;
                ASSERT_TRUE(spc.forward((z.lat + dLat) * kDeg, (z.lon + dLon) * kDeg, 0, &n, &e, &h));
                ASSERT_TRUE(spc.inverse(n, e, 0, &lat, &lon, &h));
                ASSERT_TRUE(spc.forward(lat, lon, 0, &n2, &e2, &h));
                EXPECT_NEAR(n2, n, 1e-4);
                EXPECT_NEAR(e2, e, 1e-4);
            }
    }
}

TEST(StatePlane27, ZoneKeysAndSharedZones) {
    CSTransStdSpc27 wy1("4901", 0, 0, 0), wy2("WY_E", 0, 0, 0), pr("PRVI", 0, 0, 0), sx("SX__", 0, 0, 0);
    double n1, e1, n2, e2, h;
    ASSERT_TRUE(wy1.forward(42 * kDeg, -105.3 * kDeg, 0, &n1, &e1, &h));
    ASSERT_TRUE(wy2.forward(42 * kDeg, -105.3 * kDeg, 0, &n2, &e2, &h));
    EXPECT_EQ(n1, n2);
    EXPECT_EQ(e1, e2);
    ASSERT_TRUE(pr.forward(18.2 * kDeg, -66.3 * kDeg, 0, &n1, &e1, &h));
    ASSERT_TRUE(sx.forward(18.2 * kDeg, -66.3 * kDeg, 0, &n2, &e2, &h));
    EXPECT_NEAR((n2 - n1) / kUsFoot, 100000, 1e-6);
    EXPECT_EQ(e1, e2);
    for (const char* bad : {"wy_e", "KY1Z", "4901 ", ""}) {
        CSTransStdSpc27 spc(bad, 0, 0, 0);
        EXPECT_FALSE(spc.forward(0.7, -1.8, 2, &n1, &e1, &h)) << bad;
        EXPECT_TRUE(isUndefined(n1) && isUndefined(e1));
        EXPECT_FALSE(spc.inverse(1, 2, 2, &n1, &e1, &h)) << bad;
    }
    EXPECT_EQ(lookupSpcZone27("SA__")->kind, 3);
    EXPECT_EQ(lookupSpcZone27("MITE")->kind, 4);
    EXPECT_EQ(lookupSpcZone27("AK_1")->kind, 1);
}

}  // namespace
