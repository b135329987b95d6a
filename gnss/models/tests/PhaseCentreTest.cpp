// The phase centre's variation on its grid and the combined offset of two
// bands.
#include "gnss/models/PhaseCentre.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using gnss::models::CombinedOffset;
using gnss::models::PhaseCentreVariation;

// A grid every 5 degrees; expected values by numpy's linear interpolation
// (`numpy.interp(max(a, 0) / 5, range(4), grid)`): between nodes, on a
// node, past the grid (the last node) and below 0 (the first node).
TEST(PhaseCentre, VariationOnTheGrid) {
    const std::vector<double> grid{0.0, -0.0012, -0.0031, -0.0024};
    struct Case {
        double angle, expected;
    };
    for (const Case c : {Case{0, 0.0}, Case{2.5, -0.0006}, Case{7, -0.00196}, Case{12.5, -0.00275},
                         Case{15, -0.0024}, Case{40, -0.0024}, Case{-3, 0.0}})
        EXPECT_NEAR(PhaseCentreVariation(grid, 5, c.angle), c.expected, 1e-15) << c.angle;
    // No grid, or no step: no variation.
    EXPECT_EQ(PhaseCentreVariation({}, 5, 10), 0);
    EXPECT_EQ(PhaseCentreVariation(grid, 0, 10), 0);
    // A grid of one node holds its value everywhere.
    const std::vector<double> one{0.004};
    EXPECT_EQ(PhaseCentreVariation(one, 5, 30), 0.004);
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
