// Shared numeric routines: check values and edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "NumericRoutines.h"

using namespace SpacialReferencing;

TEST(Numeric, Crc32CheckValue) {
    const char* text = "123456789";
    EXPECT_EQ(crc32Update(0xFFFFFFFFu, 9, text) ^ 0xFFFFFFFFu, 0xCBF43926u);
    EXPECT_EQ(crc32Update(1234, 0, text), 1234u);
    EXPECT_EQ(crc32Update(1234, 9, nullptr), 1234u);
    EXPECT_EQ(sampleSize(7), 4);
    EXPECT_EQ(sampleSize(6), 8);
}

TEST(Numeric, NearestInt32) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x;
        std::int32_t n;
    } cases[] = {{0.5, 1},
                 {-0.5, -1},
                 {2.5, 3},
                 {-2.5, -3},
                 {0.49999999999999994, 0},
                 {std::nan(""), 0},
                 {2147483646.7, 2147483647},
                 {2147483647, 2147483647},
                 {3e9, 2147483647},
                 {inf, 2147483647},
                 {-2147483648.0, INT32_MIN},
                 {-3e9, INT32_MIN},
                 {-inf, INT32_MIN}};
    for (const auto& c : cases) EXPECT_EQ(nearestInt32(c.x), c.n) << c.x;
}

TEST(Numeric, ConformalFunctions) {
    const double phi = 50 * std::numbers::pi / 180, e = 0.0818191908426;
    EXPECT_NEAR(conformalT(0, phi, std::sin(phi)), std::tan(std::numbers::pi / 4 - phi / 2), 1e-15);
    EXPECT_NEAR(lambertT(e, std::sin(phi)), 0.365844, 1e-6);
    EXPECT_NEAR(lambertT(e, std::sin(phi)), conformalT(e, phi, std::sin(phi)), 1e-14);
    EXPECT_EQ(lambertT(e, 0), 1.0);
    EXPECT_EQ(lambertT(e, 1), 0.0);
    int err = -1;
    const double t = conformalT(e, phi, std::sin(phi));
    EXPECT_NEAR(latitudeFromT(e, t, &err), phi, 1e-10);
    EXPECT_EQ(err, 0);
    EXPECT_NEAR(latitudeFromT(0, 0.5, &err), std::numbers::pi / 2 - 2 * std::atan(0.5), 1e-15);
    EXPECT_EQ(guardedAtanh(0), 0.0);
    EXPECT_NEAR(guardedAtanh(0.5), 0.5 * std::log(3.0), 1e-15);
    for (double x : {-0.5, 1.0, 2.0}) EXPECT_EQ(guardedAtanh(x), -1.0);
    EXPECT_TRUE(std::isnan(guardedAtanh(std::nan(""))));
}

TEST(Numeric, AngleWrapping) {
    EXPECT_NEAR(normalizeAngle(-5 * std::numbers::pi / 4), 3 * std::numbers::pi / 4, 1e-15);
    EXPECT_NEAR(normalizeAngle(7 * std::numbers::pi), std::numbers::pi, 1e-14);
    EXPECT_EQ(clampLatitude(2.0), std::numbers::pi / 2);
}
