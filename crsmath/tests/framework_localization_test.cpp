// Localizations: plane similarity, tilted vertical plane, geodetic stereographic.
#include <gtest/gtest.h>

#include <cmath>

#include "CSTransLocalization.h"
#include "framework_test_util.h"

using namespace SpacialReferencing;
using crsmath_test::kDeg;

TEST(GridPlaneLocalization, ShiftAndRoundTrip) {
    CSTransGridPlaneLocalization shift(100, -50, 0, 0);
    double n, e, h;
    ASSERT_TRUE(shift.forward(1000, 2000, 5, &n, &e, &h));
    EXPECT_EQ(std::make_tuple(n, e, h), std::make_tuple(1100.0, 1950.0, 5.0));
    CSTransGridPlaneLocalization general(12.5, -7.25, 0.01, 3e-5);
    double bn, be, bh;
    ASSERT_TRUE(general.forward(5000, 6000, kUndefined, &n, &e, &h));
    EXPECT_TRUE(isUndefined(h));  // the height passes, undefined or not
    ASSERT_TRUE(general.inverse(n, e, 3, &bn, &be, &bh));
    EXPECT_NEAR(bn, 5000, 1e-9);
    EXPECT_NEAR(be, 6000, 1e-9);
    EXPECT_FALSE(general.forward(kUndefined, 1, 1, &n, &e, &h));
}

TEST(GridPlaneAndVerticalLocalization, ScaleWindowAndTilt) {
    double n, e, h;
    EXPECT_FALSE(CSTransGridPlaneAndVerticalLocalization(0, 0, 0, 0.6, 0, 0, 0, 0, 0).forward(1, 2, 3, &n, &e, &h));
    EXPECT_TRUE(CSTransGridPlaneAndVerticalLocalization(0, 0, 0, -0.4, 0, 0, 0, 0, 0).forward(1, 2, 3, &n, &e, &h));
    CSTransGridPlaneAndVerticalLocalization tilted(10, 20, 0.002, 1e-5, 1.5, 1e-4, -2e-4, 5000, 6000);
    ASSERT_TRUE(tilted.forward(5000, 6000, 100, &n, &e, &h));
    EXPECT_NEAR(h, 101.5, 1e-12);  // at the evaluation point only the offset
    double bn, be, bh;
    ASSERT_TRUE(tilted.forward(5300, 5800, 100, &n, &e, &h));
    ASSERT_TRUE(tilted.inverse(n, e, h, &bn, &be, &bh));
    EXPECT_NEAR(bn, 5300, 1e-9);
    EXPECT_NEAR(be, 5800, 1e-9);
    EXPECT_NEAR(bh, 100, 1e-9);
    EXPECT_FALSE(tilted.forward(1, 2, kUndefined, &n, &e, &h));
}

TEST(GeodeticLocalization, OriginAndRoundTrips) {
    const double a = 6378137, f = 1 / 298.257223563;
    {
        CSTransGeodeticLocalization same(47 * kDeg, 8 * kDeg, 0, 0, 0, 0, 0, 0, 0, a, f, 0, a, f, 0);
        double lat, lon, h;
        ASSERT_TRUE(same.forward(47 * kDeg, 8 * kDeg, 400, &lat, &lon, &h));
        EXPECT_NEAR(lat, 47 * kDeg, 1e-12);
        EXPECT_NEAR(lon, 8 * kDeg, 1e-12);
        CSTransGeodeticLocalization plane(47 * kDeg, 8 * kDeg, 0, 0, 1000, 2000, 1.5, 0, 0, a, f, 0, 0, 0, 0);
        double n, e;
        ASSERT_TRUE(plane.forward(47 * kDeg, 8 * kDeg, 400, &n, &e, &h));
        EXPECT_NEAR(n, 1000, 1e-6);
        EXPECT_NEAR(e, 2000, 1e-6);
        EXPECT_NEAR(h, 401.5, 1e-9);
    }
    struct Case {
        const char* what;
        double phi0, lambda0, phi, lambda;
    } cases[] = {
        {"oblique", 47 * kDeg, 8 * kDeg, 47.01 * kDeg, 8.02 * kDeg},
        {"equatorial", 0, 30 * kDeg, 0.02 * kDeg, 30.01 * kDeg},
        {"north polar", 90 * kDeg, 0, 89.9 * kDeg, 40 * kDeg},
        {"south polar", -90 * kDeg, 10 * kDeg, -89.9 * kDeg, 50 * kDeg},
    };
    for (const auto& c : cases) {
        CSTransGeodeticLocalization loc(c.phi0, c.lambda0, 2e-5, -1e-5, 0, 0, 0.2, 1e-5, 2e-5, a, f, 0, 6378388, 1 / 297.0, 0);
        double lat, lon, h, blat, blon, bh;
        ASSERT_TRUE(loc.forward(c.phi, c.lambda, 50, &lat, &lon, &h)) << c.what;
        ASSERT_TRUE(loc.inverse(lat, lon, h, &blat, &blon, &bh)) << c.what;
        EXPECT_NEAR(blat, c.phi, 1e-11) << c.what;
        EXPECT_NEAR(blon, c.lambda, 1e-11) << c.what;
        EXPECT_NEAR(bh, 50, 1e-6) << c.what;
    }
    CSTransGeodeticLocalization noSource(0.8, 0.1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, a, f, 0);
    double lat, lon, h;
    EXPECT_FALSE(noSource.forward(0.8, 0.1, 0, &lat, &lon, &h));
}
