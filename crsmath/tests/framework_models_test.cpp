// Basic models and the seven-parameter transformations, against PROJ's cct.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "CSTransGeodetic.h"
#include "CSTransHelmert.h"
#include "CSTransIdentical.h"
#include "CSTransJointAdapter.h"
#include "CSTransPositionVector7ParamTransformation.h"
#include "CSTransUnitOfMeasure.h"
#include "framework_test_util.h"

using namespace SpacialReferencing;
using crsmath_test::kDeg;
using crsmath_test::readTable;

TEST(Geodetic, NamedPoints) {
    CSTransGeodetic wgs;
    const double b = 6356752.314245;
    struct Case {
        double x, y, z, lat, lon, h;
    } cases[] = {
        {6378137, 0, 0, 0, 0, 0},
        {0, 0, b, std::numbers::pi / 2, 0, 0},
        {0, 0, -b, -std::numbers::pi / 2, 0, 0},
    };
    for (const auto& c : cases) {
        double lat, lon, h;
        ASSERT_TRUE(wgs.forward(c.x, c.y, c.z, &lat, &lon, &h));
        EXPECT_NEAR(lat, c.lat, 1e-14);
        EXPECT_NEAR(lon, c.lon, 1e-14);
        EXPECT_NEAR(h, c.h, 1e-6);
    }
    // A latitude of 2 rad counts as the pole.
    double x, y, z, px, py, pz;
    wgs.inverse(2.0, 0.3, 10, &x, &y, &z);
    wgs.inverse(std::numbers::pi / 2, 0.3, 10, &px, &py, &pz);
    EXPECT_EQ(z, pz);
}

TEST(Geodetic, PrimeMeridianWrapsLongitude) {
    CSTransGeodetic model(6378137, 1 / 298.257223563, std::numbers::pi / 2);
    double x, y, z, lat, lon, h;
    model.inverse(std::numbers::pi / 4, 3 * std::numbers::pi / 4, 100, &x, &y, &z);
    CSTransGeodetic greenwich;
    double glat, glon, gh;
    greenwich.forward(x, y, z, &glat, &glon, &gh);
    EXPECT_NEAR(glon, -3 * std::numbers::pi / 4, 1e-13);  // 3pi/4 + pi/2, wrapped
    model.forward(x, y, z, &lat, &lon, &h);
    EXPECT_NEAR(lon, 3 * std::numbers::pi / 4, 1e-13);
    EXPECT_NEAR(lat, std::numbers::pi / 4, 1e-13);
    EXPECT_NEAR(h, 100, 1e-7);
}

// Reference: cart_wgs84.txt, made by cct -d 9 +proj=cart +ellps=WGS84.
TEST(Geodetic, AgreesWithProjCart) {
    CSTransGeodetic wgs;
    const auto rows = readTable("cart_wgs84.txt");
    ASSERT_EQ(rows.size(), 1000u);
    for (const auto& r : rows) {
        const double lon = r[0] * kDeg, lat = r[1] * kDeg, h = r[2];
        double x, y, z;
        ASSERT_TRUE(wgs.inverse(lat, lon, h, &x, &y, &z));
        EXPECT_NEAR(x, r[3], 1e-6);
        EXPECT_NEAR(y, r[4], 1e-6);
        EXPECT_NEAR(z, r[5], 1e-6);
        double la, lo, hh;
        ASSERT_TRUE(wgs.forward(r[3], r[4], r[5], &la, &lo, &hh));
        EXPECT_NEAR(la, lat, 1e-11) << r[1];
        if (std::fabs(r[1]) < 89.9999) {
            EXPECT_NEAR(lo, lon, 1e-11) << r[0];
        }
        EXPECT_NEAR(hh, h, 1e-6);
    }
}

TEST(BasicModels, UnitIdentityNone) {
    CSTransUnitOfMeasure feet(0.3048, 0.3048, 1, 0, 0, 10);
    double x, y, z, bx, by, bz;
    ASSERT_TRUE(feet.forward(100, 200, 5, &x, &y, &z));
    EXPECT_DOUBLE_EQ(x, 30.48);
    EXPECT_DOUBLE_EQ(y, 60.96);
    EXPECT_DOUBLE_EQ(z, 15);
    ASSERT_TRUE(feet.inverse(x, y, z, &bx, &by, &bz));
    EXPECT_NEAR(bx, 100, 1e-12);
    EXPECT_NEAR(by, 200, 1e-12);
    EXPECT_NEAR(bz, 5, 1e-12);

    CSTransJointAdapter none;
    none.append(std::make_unique<CSTransNone>(), true);
    EXPECT_FALSE(none.forward(1, 2, 3, &x, &y, &z));
    EXPECT_TRUE(isUndefined(x) && isUndefined(z));

    CSTransJointAdapter same;
    same.append(std::make_unique<CSTransIdentical>(), false);
    ASSERT_TRUE(same.forward(1, 2, 3, &x, &y, &z));
    EXPECT_EQ(std::make_tuple(x, y, z), std::make_tuple(1.0, 2.0, 3.0));
}

TEST(Helmert, SmallAngleRotation) {
    HelmertParameters p;
    p.rz = 1e-5;
    CSTransHelmert h(p, {}, {});
    double x, y, z, bx, by, bz;
    ASSERT_TRUE(h.forward(1000, 0, 0, &x, &y, &z));
    EXPECT_NEAR(x, 1000, 1e-12);
    EXPECT_NEAR(y, -0.01, 1e-12);
    EXPECT_NEAR(z, 0, 1e-12);
    ASSERT_TRUE(h.inverse(x, y, z, &bx, &by, &bz));
    EXPECT_NEAR(bx, 1000, 1e-12);
    EXPECT_NEAR(by, 0, 1e-12);
}

// Reference: helmert_pv.txt, made by cct with +proj=helmert
// +convention=position_vector (its header holds the command).
TEST(PositionVector, AgreesWithProjHelmert) {
    constexpr double kSec = std::numbers::pi / 648000;
    HelmertParameters p{-84.87, -96.49, -116.95, 20.57 * kSec, -150.12 * kSec, 3600.5 * kSec, 14.3e-6};
    CSTransPositionVector7ParamTransformation pv(p, {}, {}, {}, {});
    const auto rows = readTable("helmert_pv.txt");
    ASSERT_EQ(rows.size(), 200u);
    for (const auto& r : rows) {
        double x, y, z, bx, by, bz;
        ASSERT_TRUE(pv.forward(r[0], r[1], r[2], &x, &y, &z));
        EXPECT_NEAR(x, r[3], 1e-6);
        EXPECT_NEAR(y, r[4], 1e-6);
        EXPECT_NEAR(z, r[5], 1e-6);
        ASSERT_TRUE(pv.inverse(x, y, z, &bx, &by, &bz));
        EXPECT_NEAR(bx, r[0], 1e-6);
        EXPECT_NEAR(bz, r[2], 1e-6);
    }
}

// Reference: helmert_pv_geodetic.txt, a cct pipeline cart(intl) / helmert / inv cart(WGS84).
TEST(PositionVector, WrapsGeodeticModels) {
    constexpr double kSec = std::numbers::pi / 648000;
    HelmertParameters p{-87, -98, -121, 0.5 * kSec, -0.2 * kSec, 1.1 * kSec, -0.6e-6};
    EllipsoidParameters intl{6378388, 1 / 297.0, 0}, wgs{6378137, 1 / 298.257223563, 0};
    CSTransPositionVector7ParamTransformation pv(p, intl, wgs, {}, {});
    for (const auto& r : readTable("helmert_pv_geodetic.txt")) {
        double lat, lon, h;
        ASSERT_TRUE(pv.forward(r[1] * kDeg, r[0] * kDeg, r[2], &lat, &lon, &h));
        EXPECT_NEAR(lat, r[4] * kDeg, 1e-11);
        EXPECT_NEAR(lon, r[3] * kDeg, 1e-11);
        EXPECT_NEAR(h, r[5], 1e-6);
    }
    // Without height the position is computed at height 0 and the height stays undefined.
    double lat, lon, h;
    ASSERT_TRUE(pv.forward(0.8, 0.1, kUndefined, &lat, &lon, &h));
    EXPECT_TRUE(isUndefined(h));
    CSTransPositionVector7ParamTransformation oneSided(p, intl, {}, {}, {});
    EXPECT_FALSE(oneSided.forward(0.8, 0.1, kUndefined, &lat, &lon, &h));
    EXPECT_FALSE(pv.forward(kUndefined, 0.1, 0, &lat, &lon, &h));
}

TEST(PositionVector, ExactRotation) {
    HelmertParameters p;
    p.rz = 1e-5;
    CSTransPositionVector7ParamTransformation pv(p, {}, {}, {}, {});
    double x, y, z;
    ASSERT_TRUE(pv.forward(1000, 0, 0, &x, &y, &z));
    // Position-vector sense: a positive rz turns the point towards +Y.
    EXPECT_NEAR(x, 1000 * std::cos(1e-5), 1e-12);
    EXPECT_NEAR(y, 1000 * std::sin(1e-5), 1e-12);
}

TEST(PositionVector, TimeDependentTranslation) {
    HelmertParameters values, rates, epochs;
    values.tx = 1, rates.tx = 0.1, epochs.tx = 2010;
    rates.ty = 5;  // reference epoch 0: the rate never applies
    CSTransPositionVector7ParamTransformation pv(values, {}, {}, rates, epochs);
    EXPECT_EQ(pv.GetTimeAffinity(), 1);
    EXPECT_EQ(pv.GetDefaultTimeIn(), 2010.0);
    struct Case {
        double epoch, dx;
    } cases[] = {{2020.0, 2.0}, {0.0, 1.0}, {2000.0, 0.0}};
    for (const auto& c : cases) {
        double in = c.epoch, out = 1999, x, y, z;
        ASSERT_TRUE(pv.forward_t(100, 200, 300, &in, &x, &y, &z, &out));
        EXPECT_NEAR(x - 100, c.dx, 1e-12) << c.epoch;
        EXPECT_NEAR(y, 200, 1e-12);
        EXPECT_EQ(out, in);  // the result keeps the input epoch
        double bin = c.epoch, bout = 0, bx, by, bz;
        ASSERT_TRUE(pv.inverse_t(x, y, z, &bin, &bx, &by, &bz, &bout));
        EXPECT_NEAR(bx, 100, 1e-9);
    }
    double x, y, z;
    ASSERT_TRUE(pv.forward(100, 200, 300, &x, &y, &z));
    EXPECT_NEAR(x, 101, 1e-12);
}

TEST(Geodetic, RoundTripNearPolesAndEquator) {
    CSTransGeodetic wgs;
    for (double latDeg : {89.0, 89.4, 89.43, 89.5, 89.9, 89.99999, 89.9999999, 1e-6, -1e-9, -45.0, -89.7}) {
        for (double h : {-500.0, 0.0, 8000.0, 4e5}) {
            double x, y, z, lat, lon, hh;
            wgs.inverse(latDeg * kDeg, 0.7, h, &x, &y, &z);
            wgs.forward(x, y, z, &lat, &lon, &hh);
            EXPECT_NEAR(lat, latDeg * kDeg, 1e-11) << latDeg << " " << h;
            EXPECT_NEAR(hh, h, 1e-6) << latDeg << " " << h;
        }
    }
}
