/*
 * Runs the PROJ 4 calls on pairs of a latitude/longitude and a projected definition and compares
 * the results with coordinates computed by cs2cs. The table kCases supplies texts and expected
 * values to the tests, which convert in place, so a second call can take the first one's output
 * back. Handles sit in smart pointers, and those made on a shared context must be gone before it
 * is freed. Failures are checked through return values, pj_errno and the HUGE_VAL left in a failed
 * point.
 */
#include "proj4/Proj4Api.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace proj4;

namespace {

// pj_transform takes radians: 28.5 degrees becomes about 0.4974.
constexpr double kDeg = M_PI / 180.0;

struct Free {
    void operator()(ProjHandle* p) const { pj_free(p); }
};
using Handle = std::unique_ptr<ProjHandle, Free>;

struct Case {
    const char* latlong;
    const char* projected;
    double lon, lat, h;
    // In the definition's own unit, though x_0 is in metres: in the second case 200000 m is about
    // 656166.67 of the 812821.98 US feet.
    double e, n;  // cs2cs of the same pair, "-f %.6f"
};

// echo "lon lat h" | cs2cs <latlong> +to <projected> -f %.6f
const Case kCases[] = {
    {"+proj=latlong +ellps=krass", "+proj=tmerc +ellps=krass +units=m +lon_0=27d0E +lat_0=0d0N +x_0=5500000 +y_0=0 +k=1", 28.5,
     55.25, 100, 5595391.203379, 6126195.181269},
    {"+proj=latlong +ellps=clrk66",
     "+proj=tmerc +ellps=clrk66 +units=us-ft +lon_0=87d30'0.00000000\"W +lat_0=30d0N +x_0=200000 +y_0=0 +k=0.9999", -87, 31, 5,
     812821.975055, 364019.119190},
};

}  // namespace

TEST(Proj4Api, ForwardAndInverseMatchCs2cs) {
    projCtx ctx = pj_ctx_alloc();
    ASSERT_NE(ctx, nullptr);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.projected);
        // Both handles die at the end of each pass, before pj_ctx_free destroys their context.
        Handle geo(pj_init_plus_ctx(ctx, c.latlong));
        Handle proj(pj_init_plus_ctx(ctx, c.projected));
        ASSERT_TRUE(geo && proj);
        EXPECT_TRUE(pj_is_latlong(geo.get()));
        EXPECT_FALSE(pj_is_latlong(proj.get()));
        double x = c.lon * kDeg, y = c.lat * kDeg, z = c.h;
        ASSERT_EQ(pj_transform(geo.get(), proj.get(), 1, 0, &x, &y, &z), 0);
        EXPECT_NEAR(x, c.e, 1e-6);
        EXPECT_NEAR(y, c.n, 1e-6);
        // Compared exactly, as pj_transform never writes to z.
        EXPECT_EQ(z, c.h);
        ASSERT_EQ(pj_transform(proj.get(), geo.get(), 1, 0, &x, &y, &z), 0);
        EXPECT_NEAR(x / kDeg, c.lon, 1e-10);
        EXPECT_NEAR(y / kDeg, c.lat, 1e-10);
    }
    pj_ctx_free(ctx);
}

TEST(Proj4Api, StridedPointsAndNullHeight) {
    Handle geo(pj_init_plus("+proj=latlong +ellps=krass"));
    Handle proj(pj_init_plus(kCases[0].projected));
    ASSERT_TRUE(geo && proj);
    // Two points packed with offset 2: every other element is a point.
    double x[4] = {28.5 * kDeg, 99, 28.5 * kDeg, 99}, y[4] = {55.25 * kDeg, 99, 55.25 * kDeg, 99};
    // Count 2 with offset 2 converts elements 0 and 2; the 99s between them must survive.
    ASSERT_EQ(pj_transform(geo.get(), proj.get(), 2, 2, x, y, nullptr), 0);
    EXPECT_NEAR(x[0], kCases[0].e, 1e-6);
    EXPECT_NEAR(x[2], kCases[0].e, 1e-6);
    EXPECT_EQ(x[1], 99);
    EXPECT_EQ(y[3], 99);
}

TEST(Proj4Api, BadTextsAndPointsFail) {
    EXPECT_EQ(pj_init_plus(""), nullptr);
    EXPECT_EQ(pj_init_plus("+proj=nosuchprojection +ellps=WGS84"), nullptr);
    EXPECT_NE(pj_errno(), 0);
    EXPECT_NE(pj_strerrno(pj_errno()), nullptr);
    EXPECT_EQ(pj_init_plus("+proj=tmerc +ellps=WGS84 +type=crs"), nullptr);  // a CRS, not an operation
    Handle geo(pj_init_plus("+proj=latlong +ellps=WGS84"));
    Handle proj(pj_init_plus("+proj=tmerc +ellps=WGS84 +lon_0=9"));
    // A NaN is rejected before PROJ is called, and the point becomes HUGE_VAL.
    double x = NAN, y = 0, z = 0;
    EXPECT_NE(pj_transform(geo.get(), proj.get(), 1, 0, &x, &y, &z), 0);
    EXPECT_EQ(x, HUGE_VAL);
    x = 0;
    EXPECT_NE(pj_transform(nullptr, proj.get(), 1, 0, &x, &y, &z), 0);
    // A latitude past the pole fails alone; the good point after it, in the
    // same call and in the next, comes through and the next call succeeds.
    Handle krass(pj_init_plus(kCases[0].latlong)), gk(pj_init_plus(kCases[0].projected));
    ASSERT_TRUE(krass && gk);
    double xs[2] = {28.5 * kDeg, 28.5 * kDeg}, ys[2] = {100 * kDeg, 55.25 * kDeg};
    // The good second point does not clear the first one's error from the result.
    EXPECT_NE(pj_transform(krass.get(), gk.get(), 2, 1, xs, ys, nullptr), 0);
    EXPECT_EQ(xs[0], HUGE_VAL);
    EXPECT_NEAR(xs[1], kCases[0].e, 1e-6);
    x = 28.5 * kDeg, y = 55.25 * kDeg;
    EXPECT_EQ(pj_transform(krass.get(), gk.get(), 1, 0, &x, &y, nullptr), 0);
    EXPECT_NEAR(y, kCases[0].n, 1e-6);
}
