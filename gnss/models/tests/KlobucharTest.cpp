// The broadcast ionosphere of GPS (Klobuchar) on L1.
#include "gnss/models/Klobuchar.h"
#include "gnss/models/Constants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kDeg = std::numbers::pi / 180;

// The delay at a receiver on the equator at longitude `lonDeg`.
double OnEquator(double lonDeg, double elevation, const double alpha[4], const double beta[4], double timeOfDay, bool& daytime) {
    return gnss::KlobucharL1Delay(0, lonDeg * kDeg, 0, elevation, alpha, beta, timeOfDay, daytime);
}

TEST(Klobuchar, NightTermAndCosineWindow) {
    const double none[4] = {0, 0, 0, 0};  // AMP 0
    const double per[4] = {0, 0, 0, 0};   // PER 72000
    bool day = false;
    // at the peak hour, zenith: F = 1 + 16 (0.53 - 0.5)^3 = 1.000432
    double d = OnEquator(0, std::numbers::pi / 2, none, per, 50400, day);
    EXPECT_NEAR(d, 1.000432 * 5e-9 * gnss::kSpeedOfLight, 1e-9);
    EXPECT_TRUE(day);
    // at 30° elevation the obliquity grows: F = 1 + 16 (0.53 - 1/6)^3
    d = OnEquator(0, std::numbers::pi / 6, none, per, 50400, day);
    EXPECT_NEAR(d, (1 + 16 * std::pow(0.53 - 1.0 / 6, 3)) * 5e-9 * gnss::kSpeedOfLight, 1e-9);
    // -170° at 1000 s of the day: local time near 46600 s, still daytime
    const double amp[4] = {1e-8f, 0, 0, 0};
    OnEquator(-170, std::numbers::pi / 2, amp, per, 1000, day);
    EXPECT_TRUE(day);
    // midnight local time is night
    OnEquator(0, std::numbers::pi / 2, amp, per, 0, day);
    EXPECT_FALSE(day);
    // AMP adds at the peak: F (5e-9 + AMP) c
    d = OnEquator(0, std::numbers::pi / 2, amp, per, 50400, day);
    EXPECT_NEAR(d, 1.000432 * (5e-9 + 1e-8) * gnss::kSpeedOfLight, 1e-6);
}

// The coefficients of brdc1820.10n at 45°N 10°E, azimuth 120°, elevation
// 30°, 12:00 GPS time; expected value from the algorithm of IS-GPS-200,
// 20.3.3.5.2.5, evaluated independently in Python with single-precision
// coefficients: 4.23592781396955 m.
TEST(Klobuchar, BroadcastCoefficientsAtAStation) {
    const float alphaF[4] = {0.4657e-08f, 0.1490e-07f, -0.5960e-07f, -0.1192e-06f};
    const float betaF[4] = {0.8192e+05f, 0.8192e+05f, -0.6554e+05f, -0.5243e+06f};
    double alpha[4], beta[4];
    for (int i = 0; i < 4; ++i) {
        alpha[i] = alphaF[i];
        beta[i] = betaF[i];
    }
    bool day = false;
    EXPECT_NEAR(gnss::KlobucharL1Delay(45 * kDeg, 10 * kDeg, 120 * kDeg, 30 * kDeg, alpha, beta, 43200, day), 4.23592781396955,
                1e-6);
    EXPECT_TRUE(day);
}

}  // namespace
