// Straight lines: crossings, distances, splits and growth, against the
// reference cases and against GEOS on random segments.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "C2DLine.h"
#include "GeosOracle.h"

namespace {

TEST(GeometryLine, CrossingTable) {
    const C2DLine base(C2DPoint(0, 0), C2DPoint(2, 0));
    // Expected values: the crossing rule (u and w in [0, 1): a start counts, an end not).
    const struct {
        C2DPoint from, to;
        bool crosses;
        C2DPoint at;
    } cases[] = {
        {{1, -1}, {1, 1}, true, {1, 0}},  // u = w = 0.5
        {{2, -1}, {2, 1}, false, {}},     // u = 1
        {{0, -1}, {0, 1}, true, {0, 0}},  // u = 0
        {{1, 0}, {1, 1}, true, {1, 0}},   // w = 0
        {{1, 1}, {1, 0}, false, {}},      // w = 1
        {{1, 0}, {3, 0}, false, {}},      // collinear overlapping: parallel
        {{0, 1}, {2, 1}, false, {}},      // parallel
        {{3, -1}, {3, 1}, false, {}},     // beyond the end
    };
    for (const auto& c : cases) {
        C2DPointSet points;
        const C2DLine other(c.from, c.to);
        EXPECT_EQ(base.CrossesLine(other, &points), c.crosses) << c.from.x << "," << c.from.y;
        EXPECT_EQ(base.Crosses(other, nullptr), c.crosses);
        ASSERT_EQ(points.Count(), c.crosses ? 1u : 0u);
        if (c.crosses) {
            EXPECT_DOUBLE_EQ(points.GetPointAt(0)->x, c.at.x);
            EXPECT_DOUBLE_EQ(points.GetPointAt(0)->y, c.at.y);
        }
    }
}

TEST(GeometryLine, DistanceTable) {
    const C2DLine base(C2DPoint(0, 0), C2DPoint(2, 0));
    // Expected values: Euclidean distance to the closed segment and its nearest point.
    const struct {
        C2DPoint p;
        double d;
        C2DPoint nearest;
    } points[] = {
        {{3, 1}, std::sqrt(2.0), {2, 0}},
        {{-1, 0}, 1, {0, 0}},
        {{1, 1}, 1, {1, 0}},
        {{2, 0}, 0, {2, 0}},
    };
    for (const auto& c : points) {
        C2DPoint n;
        EXPECT_DOUBLE_EQ(base.DistanceAndNearest(c.p, &n), c.d);
        EXPECT_DOUBLE_EQ(n.x, c.nearest.x);
        EXPECT_DOUBLE_EQ(n.y, c.nearest.y);
    }

    const struct {
        C2DPoint from, to;
        double d;
        C2DPoint onThis, onOther;
    } lines[] = {
        {{0, 1}, {2, 1}, 1, {0, 0}, {0, 1}},                // parallel: candidate a
        {{1, 0}, {3, 0}, 0, {1, 0}, {1, 0}},                // collinear overlapping
        {{1, -1}, {1, 1}, 0, {1, 0}, {1, 0}},               // crossing
        {{3, 4}, {5, 4}, std::sqrt(17.0), {2, 0}, {3, 4}},  // wholly beyond the end
        {{-3, -1}, {-1, -1}, std::sqrt(2.0), {0, 0}, {-1, -1}},
    };
    for (const auto& c : lines) {
        C2DPoint a, b;
        const C2DLine other(c.from, c.to);
        EXPECT_DOUBLE_EQ(base.DistanceToLine(other, &a, &b), c.d) << c.from.x << "," << c.from.y;
        EXPECT_DOUBLE_EQ(a.x, c.onThis.x);
        EXPECT_DOUBLE_EQ(a.y, c.onThis.y);
        EXPECT_DOUBLE_EQ(b.x, c.onOther.x);
        EXPECT_DOUBLE_EQ(b.y, c.onOther.y);
        EXPECT_DOUBLE_EQ(base.DistanceToLineBase(other, nullptr, nullptr), c.d);
    }

    // The nearest approach joins two starts, neither of which projects onto the
    // other line: 1, not the 4.69 of the projecting ends alone.
    C2DPoint a, b;
    const C2DLine t(C2DPoint(0, 0), C2DPoint(1, 5)), o(C2DPoint(-1, 0), C2DPoint(-5, 5));
    EXPECT_DOUBLE_EQ(t.DistanceToLine(o, &a, &b), 1);
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(b.x, -1);
}

TEST(GeometryLine, SplitGrowAndSide) {
    const C2DLine line(C2DPoint(0, 0), C2DPoint(10, 0));
    C2DPointSet at;
    at.AddCopy(C2DPoint(7, 0));
    at.AddCopy(C2DPoint(3, 0));
    C2DLineBaseSet pieces;
    line.SplitAtPoints(at, pieces);
    const double ends[][4] = {{0, 0, 3, 0}, {3, 0, 7, 0}, {7, 0, 10, 0}};
    ASSERT_EQ(pieces.Count(), 3u);
    for (int k = 0; k < 3; ++k) {
        const C2DLineBase& p = *pieces.GetLineBaseAt(k);
        EXPECT_EQ(p.StartPoint().x, ends[k][0]);
        EXPECT_EQ(p.EndPoint().x, ends[k][2]);
    }
    C2DLineBaseSet whole;
    line.SplitAtPoints(C2DPointSet(), whole);
    ASSERT_EQ(whole.Count(), 1u);
    EXPECT_EQ(whole.GetLineBaseAt(0)->Length(), 10);

    C2DLine grow(C2DPoint(0, 0), C2DPoint(2, 0));
    grow.GrowFromMidPoint(2);
    EXPECT_EQ(grow.Start.x, -1);
    EXPECT_EQ(grow.EndPoint().x, 3);

    const C2DLine east(C2DPoint(0, 0), C2DPoint(2, 0));
    EXPECT_TRUE(east.IsOnRight(C2DPoint(1, -1)));
    EXPECT_FALSE(east.IsOnRight(C2DPoint(1, 0)));
    EXPECT_FALSE(east.IsOnRight(C2DPoint(1, 1)));

    C2DLine rev = east;
    rev.Reverse();
    EXPECT_EQ(rev.Start.x, 2);
    EXPECT_EQ(rev.EndPoint().x, 0);
}

TEST(GeometryLine, DegenerateLines) {
    const C2DLine dot(C2DPoint(1, 1), C2DPoint(1, 1));
    // The distance formulas fall back to the line's only point.
    EXPECT_DOUBLE_EQ(dot.Distance(C2DPoint(4, 5)), 5);
    EXPECT_DOUBLE_EQ(dot.DistanceToLine(C2DLine(C2DPoint(4, 5), C2DPoint(4, 9)), nullptr, nullptr), 5);
    EXPECT_FALSE(dot.CrossesLine(C2DLine(C2DPoint(0, 0), C2DPoint(2, 2)), nullptr));
    // As a mirror or a projection direction it has no direction: non-finite.
    C2DPoint p(3, 0);
    p.ReflectInLine(dot);
    EXPECT_FALSE(std::isfinite(p.x));
    EXPECT_FALSE(std::isfinite(C2DPoint(3, 0).ProjectionOnLine(dot)));
    EXPECT_FALSE(std::isfinite(C2DPoint(3, 0).ProjectionOnVector(C2DVector(0, 0))));
}

// Random segments in a 10 × 10 square against GEOS intersections and distances.
TEST(GeometryLine, AgreesWithGeos) {
    GeosOracle geos;
    std::mt19937_64 rng(29);
    std::uniform_real_distribution<double> u(0, 10);
    int crossings = 0;
    for (int k = 0; k < 2000; ++k) {
        const C2DPoint a(u(rng), u(rng)), b(u(rng), u(rng)), c(u(rng), u(rng)), d(u(rng), u(rng));
        const C2DLine t(a, b), o(c, d);
        const auto gt = geos.LineString({a, b});
        const auto go = geos.LineString({c, d});

        C2DPointSet points;
        const bool crosses = t.CrossesLine(o, &points);
        EXPECT_EQ(crosses, geos.Intersects(gt.get(), go.get())) << k;
        if (crosses) {
            ++crossings;
            const auto at = geos.Intersection(gt.get(), go.get());
            const auto here = geos.Point(*points.GetPointAt(0));
            EXPECT_LT(geos.Distance(at.get(), here.get()), 1e-9) << k;
        }

        C2DPoint onT, onO;
        const double dist = t.DistanceToLine(o, &onT, &onO);
        const double expected = geos.Distance(gt.get(), go.get());
        EXPECT_NEAR(dist, expected, 1e-9 * (1 + expected)) << k;
        EXPECT_NEAR(onT.Distance(onO), dist, 1e-9) << k;
        EXPECT_LT(t.Distance(onT), 1e-9) << k;
        EXPECT_LT(o.Distance(onO), 1e-9) << k;

        const C2DPoint p(u(rng), u(rng));
        const auto gp = geos.Point(p);
        EXPECT_NEAR(t.Distance(p), geos.Distance(gt.get(), gp.get()), 1e-12) << k;
    }
    EXPECT_GT(crossings, 100);
}

}  // namespace
