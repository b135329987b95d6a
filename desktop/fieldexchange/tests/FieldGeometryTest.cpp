// Curve and line elements in the plane: the quarter circles both ways, an
// arc beyond a half circle, a line, and the curves that have no geometry.
#include "fieldexchange/FieldGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace qvx {
namespace {

constexpr double kDeg = 180 / std::numbers::pi;

TEST(FieldGeometry, QuarterCirclesBothWays) {
    auto ccw = CurveGeometry({0, 1}, {0, 0}, {1, 0}, true);
    ASSERT_TRUE(ccw);
    EXPECT_NEAR(ccw->Radius, 1.0, 1e-12);
    EXPECT_NEAR(ccw->Chord, std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(ccw->Length, std::numbers::pi / 2, 1e-12);
    ASSERT_TRUE(ccw->Tangent);
    EXPECT_NEAR(*ccw->Tangent, 1.0, 1e-12);
    EXPECT_NEAR(ccw->DirectionStart * kDeg, 90.0, 1e-9);
    EXPECT_NEAR(ccw->DirectionEnd * kDeg, 180.0, 1e-9);

    auto cw = CurveGeometry({1, 0}, {0, 0}, {0, 1}, false);
    ASSERT_TRUE(cw);
    EXPECT_NEAR(cw->Delta * kDeg, 90.0, 1e-9);
    EXPECT_NEAR(cw->DirectionEnd * kDeg, 270.0, 1e-9);
    EXPECT_NEAR(cw->DirectionStart * kDeg, 360.0, 1e-9);
}

TEST(FieldGeometry, ArcBeyondAHalfCircleKeepsItsLength) {
    // From (0,1) the other way round to (1,0): three quarters of the circle.
    auto g = CurveGeometry({0, 1}, {0, 0}, {1, 0}, false);
    ASSERT_TRUE(g);
    EXPECT_NEAR(g->Delta * kDeg, 270.0, 1e-9);
    EXPECT_NEAR(g->Length, 1.5 * std::numbers::pi, 1e-12);
    // A half circle has no tangent length.
    auto half = CurveGeometry({0, 1}, {0, 0}, {0, -1}, true);
    ASSERT_TRUE(half);
    EXPECT_NEAR(half->Length, std::numbers::pi, 1e-12);
    EXPECT_FALSE(half->Tangent);
}

TEST(FieldGeometry, DegenerateCurvesHaveNoValue) {
    EXPECT_FALSE(CurveGeometry({0, 0}, {0, 0}, {1, 0}, true));   // R = 0
    EXPECT_FALSE(CurveGeometry({0, 1}, {0, 0}, {0, -3}, true));  // C > 2R
}

TEST(FieldGeometry, LineDirection) {
    const RLineGeometry g = LineGeometry({0, 0}, {0, 1});
    EXPECT_NEAR(g.Length, 1.0, 1e-12);
    EXPECT_NEAR(g.Direction * kDeg, 360.0, 1e-9);
}

}  // namespace
}  // namespace qvx
