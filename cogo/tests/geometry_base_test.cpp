// Points, vectors, rectangles, the snap grid and the object pools.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "C2DLine.h"
#include "C2DRect.h"

namespace {

using std::numbers::pi;

TEST(GeometryBase, BearingTable) {
    // Expected values: the bearing rules (clockwise from +y; a zero vector 3π/2).
    const struct {
        double i, j, bearing;
    } cases[] = {
        {0, 0, 3 * pi / 2},   {0, 5, 0},           {0, -5, pi},         {-1, 0, 3 * pi / 2}, {1, 0, pi / 2}, {1, 1, pi / 4},
        {-1, -1, 5 * pi / 4}, {1, -1, 3 * pi / 4}, {-1, 1, 7 * pi / 4},
    };
    for (const auto& c : cases) EXPECT_NEAR(C2DVector(c.i, c.j).Bearing(), c.bearing, 1e-15) << c.i << "," << c.j;

    // Independent check: atan2(i, j) folded into [0, 2π).
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(-10, 10);
    for (int k = 0; k < 1000; ++k) {
        const C2DVector v(u(rng), u(rng));
        const double expected = std::fmod(std::atan2(v.i, v.j) + 2 * pi, 2 * pi);
        EXPECT_NEAR(v.Bearing(), expected, 1e-12);
    }
}

TEST(GeometryBase, TurnAngles) {
    const C2DVector north(0, 1), east(1, 0);
    EXPECT_EQ(north.AngleToLeft(north), 0);
    EXPECT_EQ(north.AngleToRight(north), 2 * pi);  // equal directions: a full clockwise turn
    EXPECT_NEAR(north.AngleToRight(east), pi / 2, 1e-15);
    EXPECT_NEAR(north.AngleToLeft(east), 3 * pi / 2, 1e-15);

    C2DVector v = north;
    v.TurnRight(pi / 2);
    EXPECT_NEAR(v.i, 1, 1e-15);
    EXPECT_NEAR(v.j, 0, 1e-15);
    v.TurnLeft(pi / 2);
    EXPECT_NEAR(v.i, 0, 1e-15);
    EXPECT_NEAR(v.j, 1, 1e-15);

    C2DVector zero;
    zero.SetLength(3);  // a zero vector stays zero
    EXPECT_EQ(zero.i, 0);
    EXPECT_EQ(zero.j, 0);
}

TEST(GeometryBase, SnapTable) {
    // Expected values: the snap rule, halves away from zero, quotient in double.
    const struct {
        double in, out;
    } cases[] = {
        {0.00025, 0.0003},   {-0.00025, -0.0003},
        {1.23456, 1.2346},   {0.00004, 0},
        {0.00015, 0.0001},  // 0.00015/0.0001 falls a little short of 1.5
        {-0.00005, -0.0001}, {0, 0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(C2DGrid::Snap(c.in), c.out) << c.in;
    EXPECT_EQ(C2DGrid::GetGridSize(), 0.0001);

    C2DPoint p(0.00025, -0.00025);
    p.SnapToGrid();
    EXPECT_DOUBLE_EQ(p.x, 0.0003);
    EXPECT_DOUBLE_EQ(p.y, -0.0003);
}

TEST(GeometryBase, PointEqualityAndProjection) {
    EXPECT_FALSE(C2DPoint(0, 1).IsEqual(C2DPoint(1e-300, 1)));  // zero agrees only with zero
    EXPECT_TRUE(C2DPoint(1000, 1).IsEqual(C2DPoint(1000.0000000001, 1)));
    EXPECT_FALSE(C2DPoint(1, 1).IsEqual(C2DPoint(1.000001, 1)));

    const C2DLine line(C2DPoint(0, 0), C2DPoint(2, 0));
    const struct {
        C2DPoint p;
        bool projects;
        C2DPoint foot;
    } cases[] = {
        {{2, 0}, true, {2, 0}},  // exactly at the end: counts, the foot is the end
        {{0, 3}, true, {0, 0}},  // at the start
        {{1, -1}, true, {1, 0}}, {{2.1, 0}, false, {}}, {{-0.1, 5}, false, {}},
    };
    for (const auto& c : cases) {
        C2DPoint foot(-7, -7);
        EXPECT_EQ(c.p.ProjectsOnLine(line, &foot), c.projects) << c.p.x << "," << c.p.y;
        if (c.projects) {
            EXPECT_DOUBLE_EQ(foot.x, c.foot.x);
            EXPECT_DOUBLE_EQ(foot.y, c.foot.y);
        }
    }
    EXPECT_DOUBLE_EQ(C2DPoint(3, 4).ProjectionOnVector(C2DVector(0, 2)), 4);
    EXPECT_DOUBLE_EQ(C2DPoint(3, 4).ProjectionOnLine(C2DLine(C2DPoint(1, 1), C2DPoint(1, 5))), 3);
}

TEST(GeometryBase, PointTransformations) {
    // Clockwise rotation by π/2 about (1, 1) takes (1, 2) to (2, 1).
    C2DPoint p(1, 2);
    p.RotateClockwise(pi / 2, C2DPoint(1, 1));
    EXPECT_NEAR(p.x, 2, 1e-15);
    EXPECT_NEAR(p.y, 1, 1e-15);

    // Mirror in the line y = x.
    C2DPoint q(3, 1);
    q.ReflectInLine(C2DLine(C2DPoint(0, 0), C2DPoint(1, 1)));
    EXPECT_NEAR(q.x, 1, 1e-15);
    EXPECT_NEAR(q.y, 3, 1e-15);

    C2DPoint r(3, 1);
    r.ReflectInPoint(C2DPoint(1, 1));
    EXPECT_EQ(r.x, -1);
    EXPECT_EQ(r.y, 1);

    C2DPoint s(3, 1);
    s.Scale(2, C2DPoint(1, 1));
    EXPECT_EQ(s.x, 5);
    EXPECT_EQ(s.y, 1);
}

TEST(GeometryBase, RectangleDistanceTable) {
    const C2DRect rect(0, 4, 4, 0);  // left, top, right, bottom
    // Expected values: Euclidean distance to the nearest point of the closed square.
    const struct {
        double x, y, d;
    } cases[] = {
        {5, 5, std::sqrt(2.0)},
        {2, 2, 0},
        {2, 6, 2},
        {4, 4, 0},
        {0, 2, 0},
        {-1, 2, 1},
        {6, 2, 2},
        {2, -3, 3},
        {-3, -4, 5},
        {7, 8, 5},
        {-3, 8, 5},
        {7, -4, 5},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(rect.Distance(C2DPoint(c.x, c.y)), c.d) << c.x << "," << c.y;
}

TEST(GeometryBase, RectangleOverlapAndContainment) {
    const C2DRect a(0, 2, 2, 0);
    const struct {
        C2DRect b;
        bool overlaps;
    } cases[] = {
        {{2, 2, 4, 0}, false},                                // shares the right edge only
        {{0, 4, 2, 2}, false},                                // shares the top edge only
        {{2, 4, 4, 2}, false},                                // shares a corner
        {{1, 3, 3, 1}, true},  {{0.5, 1.5, 1.5, 0.5}, true},  // inside
        {{5, 6, 6, 5}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(a.Overlaps(c.b), c.overlaps);
        EXPECT_EQ(c.b.Overlaps(a), c.overlaps);
    }
    EXPECT_TRUE(a.Contains(C2DPoint(2, 2)));  // edges included
    EXPECT_FALSE(a.Contains(C2DPoint(2.0000001, 1)));
}

TEST(GeometryBase, RectangleTransformations) {
    C2DRect r(1, 2, 3, 1);  // width 2, height 1, centre (2, 1.5)
    r.RotateClockwise(0, C2DPoint(100, 100));
    EXPECT_NEAR(r.Left(), 1, 1e-12);
    EXPECT_NEAR(r.Top(), 2, 1e-12);

    r.RotateClockwise(pi / 2, C2DPoint(100, 100));
    EXPECT_NEAR(r.Width(), 2, 1e-12);
    EXPECT_NEAR(r.Height(), 1, 1e-12);
    // The centre's offset (−98, −98.5) turns clockwise into (−98.5, 98).
    EXPECT_NEAR(r.Centre().x, 1.5, 1e-12);
    EXPECT_NEAR(r.Centre().y, 198, 1e-12);

    C2DRect m(1, 2, 3, 1);
    m.ReflectInPoint(C2DPoint(0, 0));  // stays normalised
    EXPECT_EQ(m.Left(), -3);
    EXPECT_EQ(m.Top(), -1);
    EXPECT_EQ(m.Right(), -1);
    EXPECT_EQ(m.Bottom(), -2);

    C2DRect l(1, 2, 3, 1);
    l.ReflectInLine(C2DLine(C2DPoint(0, 0), C2DPoint(0, 1)));  // keeps size and orientation
    EXPECT_NEAR(l.Left(), -3, 1e-15);
    EXPECT_NEAR(l.Right(), -1, 1e-15);
    EXPECT_NEAR(l.Top(), 2, 1e-15);

    CProjectionRange range;
    C2DRect(1, 2, 3, 1).ProjectOnVector(C2DVector(1, 1), range);
    EXPECT_NEAR(range.Min, 2 / std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(range.Max, 5 / std::sqrt(2.0), 1e-15);
}

TEST(GeometryBase, RectanglePoolBlocksAndRelease) {
    using Pool = C2DPool<C2DRect>;
    ASSERT_EQ(Pool::BlockCount(), 0u) << "another test left rectangles alive";
    {
        std::vector<std::unique_ptr<C2DBase>> rects;
        for (int k = 0; k < 2500; ++k) rects.emplace_back(new C2DRect(k, k + 1, k + 1, k));
        EXPECT_EQ(Pool::BlockCount(), 3u);
        // Slots are handed out distinct; objects keep their values.
        EXPECT_EQ(static_cast<C2DRect&>(*rects[1234]).Left(), 1234);
        rects.erase(rects.begin() + 10, rects.end());
        EXPECT_EQ(Pool::BlockCount(), 3u);  // blocks stay while any rectangle lives
        const std::size_t generation = Pool::Generation();
        rects.clear();  // the last one, deleted through the base, releases the pool
        EXPECT_EQ(Pool::BlockCount(), 0u);
        auto next = std::make_unique<C2DRect>();
        EXPECT_EQ(Pool::Generation(), generation + 1);
        EXPECT_EQ(Pool::BlockCount(), 1u);
    }
    EXPECT_EQ(Pool::BlockCount(), 0u);
}

}  // namespace
