// The phase centre's variation on its grid and the combined offset of two
// bands.
#include "gnss/models/PhaseCentre.h"

#include <gtest/gtest.h>

#include <limits>
#include <numbers>
#include <vector>

namespace {

using gnss::models::CombinedOffset;
using gnss::models::PhaseCentreVariation;
using gnss::models::ReceiverRangeCorrection;

// A grid every 5 degrees; expected values by numpy's linear interpolation
// (`numpy.interp(max(a, 0) / 5, range(4), grid)`): between nodes, on a
// node, past the grid (the last node) and below 0 (the first node).
TEST(PhaseCentre, VariationOnTheGrid) {
    const std::vector<double> grid{0.0, -0.0012, -0.0031, -0.0024};
    struct Case {
        double angle, expected;
    };
    for (const Case c : {Case{0, 0.0}, Case{2.5, -0.0006}, Case{7, -0.00196}, Case{12.5, -0.00275}, Case{15, -0.0024},
                         Case{40, -0.0024}, Case{-3, 0.0}})
        EXPECT_NEAR(PhaseCentreVariation(grid, 5, c.angle), c.expected, 1e-15) << c.angle;
    // No grid, or no step: no variation.
    EXPECT_EQ(PhaseCentreVariation({}, 5, 10), 0);
    EXPECT_EQ(PhaseCentreVariation(grid, 0, 10), 0);
    // A grid of one node holds its value everywhere.
    const std::vector<double> one{0.004};
    EXPECT_EQ(PhaseCentreVariation(one, 5, 30), 0.004);
    // An angle no node holds is past the grid.
    EXPECT_EQ(PhaseCentreVariation(grid, 5, std::numeric_limits<double>::infinity()), -0.0024);
}

// A receiver's range correction on the shipped ngs_abs.pcv entry
// "TRM29659.00     SCIS" (L1 and L2), expected values by numpy:
//   los = n cos(az) cos(el) + e sin(az) cos(el) + u sin(el)
//   -los + numpy.interp(90 - el, numpy.arange(0, 95, 5.0), grid)
// at the zenith (-up), between nodes, near the horizon where the table's
// last two nodes are 0, below the horizon and past the zenith (the first or
// the last node held).
TEST(PhaseCentre, ReceiverRangeCorrectionOfAnNgsEntry) {
    struct Band {
        gnss::models::V3 neu;
        std::vector<double> grid;  // mm
    };
    const Band bands[2] = {
        {{0.0016, -0.0002, 0.0877},
         {0.0, -0.2, -1.0, -2.3, -3.8, -5.4, -6.9, -8.3, -9.2, -9.5, -9.2, -8.5, -7.2, -5.3, -2.7, 0.5, 4.6, 0.0, 0.0}},
        {{0.0001, -0.0006, 0.1179},
         {0.0, -0.1, -0.5, -1.2, -1.9, -2.8, -3.7, -4.5, -5.2, -5.6, -5.6, -5.1, -4.3, -3.0, -1.3, 0.6, 2.9, 0.0, 0.0}},
    };
    struct Case {
        int band;
        double az, el, expected;  // degrees, m
    };
    const Case cases[] = {
        {0, 0, 90, -0.087700000000},       {0, 30, 62.3, -0.084456640807},  {0, 137.5, 33.3, -0.055108413564},
        {0, 251, 12.5, -0.016107813922},   {0, 300, 7.5, -0.010112026234},  {0, 10, -2, 0.001520661804},
        {0, 200, 95, -0.087491352592},     {1, 0, 90, -0.117900000000},     {1, 30, 62.3, -0.107574712365},
        {1, 137.5, 33.3, -0.069157370098}, {1, 251, 12.5, -0.024290309000}, {1, 300, 7.5, -0.014503780168},
        {1, 10, -2, 0.004120355315},       {1, 200, 95, -0.117441659454},
    };
    const double deg = std::numbers::pi / 180;
    for (const Case& c : cases) {
        std::vector<double> grid = bands[c.band].grid;
        for (double& v : grid) v /= 1000;
        EXPECT_NEAR(ReceiverRangeCorrection(bands[c.band].neu, grid, 5, c.az * deg, c.el * deg), c.expected, 1e-12)
            << c.band << " " << c.az << " " << c.el;
    }
}

// The ionosphere-free phase centre of GPS L1 and L2 (a = 2.5457, b =
// -1.5457): 0.1 m and 0.12 m up give 2.5457 0.1 - 1.5457 0.12 = 0.069086 m.
TEST(PhaseCentre, CombinedOffsetOfTwoBands) {
    const double o1[3] = {0.001, -0.002, 0.1}, o2[3] = {0.0, 0.001, 0.12};
    const auto v = CombinedOffset(o1, o2, 2.5457, -1.5457);
    EXPECT_NEAR(v.x, 0.0025457, 1e-12);
    EXPECT_NEAR(v.y, -0.0066371, 1e-12);
    EXPECT_NEAR(v.z, 0.069086, 1e-12);
}

}  // namespace
