// Arcs, circles and segments: the reference cases, and random arcs against GEOS
// on the same arcs densified to 100,000 vertices.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "C2DArc.h"
#include "C2DCircle.h"
#include "C2DRect.h"
#include "C2DSegment.h"
#include "GeometryFixtures.h"
#include "GeosOracle.h"

namespace {

using std::numbers::pi;

void ExpectRect(const C2DRect& r, double left, double top, double right, double bottom, double tol = 1e-12) {
    EXPECT_NEAR(r.Left(), left, tol);
    EXPECT_NEAR(r.Top(), top, tol);
    EXPECT_NEAR(r.Right(), right, tol);
    EXPECT_NEAR(r.Bottom(), bottom, tol);
}

const C2DLine kChord(C2DPoint(-1, 0), C2DPoint(1, 0));

TEST(GeometryArc, ArcTable) {
    // Expected values: the arc's definition (flags against the chord's direction).
    const struct {
        C2DArc arc;
        C2DPoint centre;
        double length;
        double left, top, right, bottom;
    } cases[] = {
        // The lower half of the unit circle.
        {C2DArc(kChord, 1, false, true), {0, 0}, pi, -1, 0, 1, -1},
        // Radius 2, major arc bulging down: centre below the chord.
        {C2DArc(kChord, 2, true, true), {0, -std::sqrt(3.0)}, (2 * pi - 2 * std::asin(0.5)) * 2, -2, 0, 2, -std::sqrt(3.0) - 2},
        // The quarter arc from (1, 0) to (0, 1) bulging away from the origin.
        {C2DArc(C2DLine(C2DPoint(1, 0), C2DPoint(0, 1)), 1, false, true), {0, 0}, pi / 2, 0, 1, 1, 0},
        // The upper half, run the other way round the same chord.
        {C2DArc(kChord, 1, true, false), {0, 0}, pi, -1, 1, 1, 0},
    };
    for (const auto& c : cases) {
        const C2DPoint centre = c.arc.CircleCentre();
        EXPECT_NEAR(centre.x, c.centre.x, 1e-15);
        EXPECT_NEAR(centre.y, c.centre.y, 1e-15);
        EXPECT_NEAR(c.arc.Length(), c.length, 1e-14);
        C2DRect r;
        c.arc.BoundingRect(r);
        ExpectRect(r, c.left, c.top, c.right, c.bottom);
    }

    // An invalid arc: chord longer than the diameter.
    const C2DArc invalid(kChord, 0.5, false, true);
    EXPECT_FALSE(invalid.IsValid());
    EXPECT_EQ(invalid.CircleCentre().x, 0);
    EXPECT_EQ(invalid.ArcAngle(), 0);
    C2DRect untouched(5, 6, 7, 4);
    invalid.BoundingRect(untouched);
    ExpectRect(untouched, 5, 6, 7, 4);
}

TEST(GeometryArc, Projections) {
    const C2DArc lower(kChord, 1, false, true);
    const C2DLine up(C2DPoint(0, 5), C2DPoint(0, 6));  // from (0, 5) along +y
    // Expected values: the extent of each shape's points along the direction.
    const struct {
        std::string name;
        std::unique_ptr<C2DBase> shape;
        double xMin, xMax, yMin, yMax;
    } cases[] = {
        {"arc", std::make_unique<C2DArc>(lower), -1, 1, -1, 0},
        {"circle", std::make_unique<C2DCircle>(C2DPoint(2, 1), 0.5), 1.5, 2.5, 0.5, 1.5},
        {"segment", std::make_unique<C2DSegment>(lower), -1, 1, -1, 0},
        {"upper arc", std::make_unique<C2DArc>(C2DArc(kChord, 1, true, false)), -1, 1, 0, 1},
    };
    for (const auto& c : cases) {
        CProjectionRange x, y, l;
        c.shape->ProjectOnVector(C2DVector(2, 0), x);
        c.shape->ProjectOnVector(C2DVector(0, 3), y);
        c.shape->ProjectOnLine(up, l);
        EXPECT_NEAR(x.Min, c.xMin, 1e-15) << c.name;
        EXPECT_NEAR(x.Max, c.xMax, 1e-15) << c.name;
        EXPECT_NEAR(y.Min, c.yMin, 1e-15) << c.name;
        EXPECT_NEAR(y.Max, c.yMax, 1e-15) << c.name;
        EXPECT_NEAR(l.Min, c.yMin - 5, 1e-14) << c.name;
        EXPECT_NEAR(l.Max, c.yMax - 5, 1e-14) << c.name;
    }
    // A polygon of straight edges projects its vertices; with an arc edge the
    // bulge counts.
    auto square = MakePolygon<C2DPolyArc>({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    square->Lines.DeleteAt(0);
    square->Lines.Add(new C2DArc(C2DLine(C2DPoint(0, 0), C2DPoint(2, 0)), 1, false, true));
    CProjectionRange y;
    square->ProjectOnVector(C2DVector(0, 1), y);
    EXPECT_NEAR(y.Min, -1, 1e-15);
    EXPECT_NEAR(y.Max, 2, 1e-15);
    MakePolygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}})->ProjectOnVector(C2DVector(0, 1), y);
    EXPECT_EQ(y.Min, 0);
    EXPECT_EQ(y.Max, 2);
}

TEST(GeometryArc, Crossings) {
    const C2DArc lower(kChord, 1, false, true);
    const C2DLine across(C2DPoint(-2, 0.5), C2DPoint(2, 0.5));
    EXPECT_FALSE(lower.CrossesLine(across, nullptr));
    const C2DCircle unit(C2DPoint(0, 0), 1);
    C2DPointSet points;
    EXPECT_TRUE(unit.CrossesLine(across, &points));
    ASSERT_EQ(points.Count(), 2u);
    EXPECT_NEAR(points.GetPointAt(0)->x, -std::sqrt(0.75), 1e-15);
    EXPECT_NEAR(points.GetPointAt(1)->x, std::sqrt(0.75), 1e-15);

    // A line below the chord crosses the lower half twice; one ending on the
    // arc's end does not cross.
    C2DPointSet below;
    EXPECT_TRUE(lower.Crosses(C2DLine(C2DPoint(-2, -0.5), C2DPoint(2, -0.5)), &below));
    EXPECT_EQ(below.Count(), 2u);
    EXPECT_FALSE(lower.CrossesLine(C2DLine(C2DPoint(1, -2), C2DPoint(1, 0)), nullptr));
    EXPECT_FALSE(C2DLine(C2DPoint(1, -2), C2DPoint(1, 0)).Crosses(lower, nullptr));

    // Circle pairs: touching, crossing (in this order), concentric, apart.
    const struct {
        C2DPoint centre;
        std::size_t count;
        C2DPoint first, second;
    } pairs[] = {
        {{2, 0}, 1, {1, 0}, {}},
        {{1, 0}, 2, {0.5, std::sqrt(0.75)}, {0.5, -std::sqrt(0.75)}},
        {{0, 0}, 0, {}, {}},
        {{3, 0}, 0, {}, {}},
    };
    for (const auto& c : pairs) {
        C2DPointSet at;
        EXPECT_EQ(unit.CrossesCircle(C2DCircle(c.centre, 1), &at), c.count > 0);
        ASSERT_EQ(at.Count(), c.count);
        if (c.count > 0) {
            EXPECT_NEAR(at.GetPointAt(0)->x, c.first.x, 1e-15);
            EXPECT_NEAR(at.GetPointAt(0)->y, c.first.y, 1e-15);
        }
        if (c.count > 1) {
            EXPECT_NEAR(at.GetPointAt(1)->x, c.second.x, 1e-15);
            EXPECT_NEAR(at.GetPointAt(1)->y, c.second.y, 1e-15);
        }
    }

    // A line through the circle whose first crossing misses the arc still
    // meets the arc at its second: distance 0 there, not 1 to the arc's ends.
    C2DPoint onArc, onLine;
    EXPECT_EQ(lower.DistanceToLine(C2DLine(C2DPoint(0, 2), C2DPoint(0, -2)), &onArc, &onLine), 0);
    EXPECT_NEAR(onArc.y, -1, 1e-15);

    // A line asks the arc and gets the two nearest points the right way round.
    C2DPoint onProbe, onLower;
    const C2DLine probe(C2DPoint(0, -3), C2DPoint(0, -2));
    EXPECT_NEAR(probe.DistanceToLineBase(lower, &onProbe, &onLower), 1, 1e-15);
    EXPECT_NEAR(onProbe.y, -2, 1e-15);
    EXPECT_NEAR(onLower.y, -1, 1e-15);

    // Arcs that meet only at a shared end do not cross.
    const C2DArc upper(C2DLine(C2DPoint(1, 0), C2DPoint(-1, 0)), 1, false, true);
    EXPECT_FALSE(lower.CrossesArc(upper, nullptr));
    const C2DArc shifted(C2DLine(C2DPoint(0, 0), C2DPoint(2, 0)), 1, false, true);
    EXPECT_TRUE(lower.Crosses(shifted, nullptr));  // the lower halves of two offset circles
}

TEST(GeometryArc, CircleDistances) {
    const C2DCircle unit(C2DPoint(0, 0), 1);
    C2DPoint n;
    EXPECT_DOUBLE_EQ(unit.DistanceAndNearest(C2DPoint(0, 3), &n), 2);
    EXPECT_DOUBLE_EQ(n.x, 0);
    EXPECT_DOUBLE_EQ(n.y, 1);
    EXPECT_DOUBLE_EQ(unit.DistanceAndNearest(C2DPoint(0, 0), &n), -1);
    EXPECT_DOUBLE_EQ(n.x, 1);
    EXPECT_DOUBLE_EQ(n.y, 0);
    EXPECT_FALSE(unit.Contains(C2DPoint(1, 0)));  // the circle itself is excluded

    const struct {
        C2DLine line;
        double d;
        C2DPoint onLine;
    } lines[] = {
        {C2DLine(C2DPoint(-0.5, 0), C2DPoint(0.5, 0)), -0.5, {-0.5, 0}},  // inside; the start wins the tie
        {C2DLine(C2DPoint(-0.5, 0), C2DPoint(0.2, 0)), -0.5, {-0.5, 0}},
        {C2DLine(C2DPoint(-2, 3), C2DPoint(2, 3)), 2, {0, 3}},
        {C2DLine(C2DPoint(2, 0), C2DPoint(5, 0)), 1, {2, 0}},
        {C2DLine(C2DPoint(-5, 0), C2DPoint(-3, 0)), 2, {-3, 0}},
        {C2DLine(C2DPoint(-2, 0), C2DPoint(2, 0)), 0, {-1, 0}},
    };
    for (const auto& c : lines) {
        C2DPoint onCircle, onLine;
        EXPECT_NEAR(unit.DistanceToLine(c.line, &onCircle, &onLine), c.d, 1e-15);
        EXPECT_NEAR(onLine.x, c.onLine.x, 1e-15);
        EXPECT_NEAR(onLine.y, c.onLine.y, 1e-15);
    }
}

TEST(GeometryArc, SegmentsSplitsAndSnapping) {
    const C2DSegment seg(C2DArc(kChord, 1, false, true));
    EXPECT_TRUE(seg.Contains(C2DPoint(0, -0.5)));
    EXPECT_FALSE(seg.Contains(C2DPoint(0, 0.5)));
    EXPECT_NEAR(seg.Area(), pi / 2, 1e-15);
    EXPECT_NEAR(seg.SignedArea(), pi / 2, 1e-15);
    EXPECT_EQ(seg.Distance(C2DPoint(0, -0.5)), 0);
    EXPECT_NEAR(seg.Distance(C2DPoint(0, 2)), 2, 1e-15);   // to the chord
    EXPECT_NEAR(seg.Distance(C2DPoint(0, -3)), 2, 1e-15);  // to the arc
    // Major segment: the circle minus the minor one.
    const C2DSegment major(C2DArc(kChord, 2, true, true));
    const double theta = 2 * std::asin(0.5);
    EXPECT_NEAR(major.Area(), 4 * pi - 4 * (theta - std::sin(theta)) / 2, 1e-13);

    // Splitting the lower half at (0, −1) and (−√0.5, −√0.5), given out of order.
    const C2DArc lower(kChord, 1, false, true);
    C2DPointSet at;
    at.AddCopy(C2DPoint(0, -1));
    at.AddCopy(C2DPoint(-std::sqrt(0.5), -std::sqrt(0.5)));
    C2DLineBaseSet pieces;
    lower.SplitAtPoints(at, pieces);
    ASSERT_EQ(pieces.Count(), 3u);
    double total = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        const auto& piece = static_cast<const C2DArc&>(*pieces.GetLineBaseAt(k));
        const C2DPoint c = piece.CircleCentre();
        EXPECT_NEAR(c.x, 0, 1e-12);
        EXPECT_NEAR(c.y, 0, 1e-12);
        total += piece.Length();
    }
    EXPECT_NEAR(pieces.GetLineBaseAt(0)->EndPoint().x, -std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(total, pi, 1e-12);

    // A snapped chord longer than the diameter: the radius grows just past half of it.
    C2DArc tight(C2DLine(C2DPoint(0.00004, 0), C2DPoint(1.99996, 0)), 0.97998, false, true);
    tight.SnapToGrid();
    EXPECT_TRUE(tight.IsValid());
    EXPECT_GT(tight.Radius, 1.0);
    EXPECT_NEAR(tight.Radius, 1.0, 1e-11);
}

// A random arc with its geometry known independently of the class: centre,
// radius, start angle and signed sweep (anticlockwise positive).
struct KnownArc {
    C2DPoint centre;
    double radius, start, sweep;

    C2DPoint At(double a) const { return {centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)}; }
    C2DArc Arc() const {
        // Sweeping anticlockwise from start to end, the arc lies on the chord's right.
        const bool arcOnRight = sweep > 0;
        const bool major = std::fabs(sweep) > pi;
        return C2DArc(C2DLine(At(start), At(start + sweep)), radius, major ? arcOnRight : !arcOnRight, arcOnRight);
    }
    std::vector<C2DPoint> Densified(int vertices) const {
        std::vector<C2DPoint> pts;
        pts.reserve(vertices);
        for (int k = 0; k < vertices; ++k) pts.push_back(At(start + sweep * k / (vertices - 1)));
        return pts;
    }
};

KnownArc RandomArc(std::mt19937_64& rng) {
    std::uniform_real_distribution<double> u(0, 1);
    KnownArc a{{10 * u(rng) - 5, 10 * u(rng) - 5}, 0.5 + 3 * u(rng), 2 * pi * u(rng), 0};
    a.sweep = (0.05 + (2 * pi - 0.1) * u(rng)) * (u(rng) < 0.5 ? -1 : 1);
    return a;
}

constexpr int kDense = 100000;

TEST(GeometryArc, AgreesWithGeosOnDensifiedArcs) {
    GeosOracle geos;
    std::mt19937_64 rng(123);
    std::uniform_real_distribution<double> u(-8, 8);
    for (int k = 0; k < 40; ++k) {
        const KnownArc known = RandomArc(rng);
        const C2DArc arc = known.Arc();
        const std::vector<C2DPoint> dense = known.Densified(kDense);
        const auto line = geos.LineString(dense);
        const auto region = geos.Polygon(dense);  // the arc closed by its chord
        const double r = known.radius;

        const C2DPoint centre = arc.CircleCentre();
        EXPECT_NEAR(centre.x, known.centre.x, 1e-9) << k;
        EXPECT_NEAR(centre.y, known.centre.y, 1e-9) << k;
        EXPECT_NEAR(arc.Length(), geos.Length(line.get()), 1e-6 * arc.Length()) << k;
        const C2DSegment segment(arc);
        EXPECT_NEAR(segment.Area(), geos.Area(region.get()), 1e-6 * segment.Area()) << k;

        C2DRect box;
        arc.BoundingRect(box);
        double minX, minY, maxX, maxY;
        geos.Envelope(line.get(), minX, minY, maxX, maxY);
        ExpectRect(box, minX, maxY, maxX, minY, 1e-6 * r);

        for (int q = 0; q < 5; ++q) {
            const C2DPoint p(u(rng), u(rng));
            const auto gp = geos.Point(p);
            C2DPoint nearest;
            const double d = arc.DistanceAndNearest(p, &nearest);
            EXPECT_NEAR(d, geos.Distance(line.get(), gp.get()), 1e-6 * r) << k;
            EXPECT_NEAR(p.Distance(nearest), d, 1e-12) << k;
            EXPECT_EQ(segment.Contains(p), geos.Contains(region.get(), gp.get())) << k;

            const C2DLine probe(p, C2DPoint(u(rng), u(rng)));
            const auto gprobe = geos.LineString({probe.Start, probe.EndPoint()});
            C2DPoint onArc, onLine;
            const double dl = arc.DistanceToLine(probe, &onArc, &onLine);
            EXPECT_NEAR(dl, geos.Distance(line.get(), gprobe.get()), 1e-6 * r) << k << "," << q;
            EXPECT_NEAR(onArc.Distance(onLine), dl, 1e-9) << k;
            EXPECT_EQ(arc.CrossesLine(probe, nullptr), geos.Intersects(line.get(), gprobe.get())) << k << "," << q;
        }

        // Arc to arc on coarser densifications (GEOS compares every pair of
        // pieces); 4,000 vertices keep the chord error under 4e-7 of the radius.
        const KnownArc otherKnown = RandomArc(rng);
        const C2DArc other = otherKnown.Arc();
        const auto coarse = geos.LineString(known.Densified(4000));
        const auto otherLine = geos.LineString(otherKnown.Densified(4000));
        C2DPoint a, b;
        const double da = arc.DistanceToArc(other, &a, &b);
        EXPECT_NEAR(da, geos.Distance(coarse.get(), otherLine.get()), 1e-6 * (r + otherKnown.radius)) << k;
        EXPECT_NEAR(a.Distance(b), da, 1e-9) << k;
        EXPECT_EQ(arc.CrossesArc(other, nullptr), geos.Intersects(coarse.get(), otherLine.get())) << k;
    }
}

TEST(GeometryArc, PolygonWithArcEdgesAgreesWithGeos) {
    GeosOracle geos;
    // The square of side 2 with its bottom edge bulging out (+π/2), its right
    // edge bulging in by a shallow arc, and its top edge as a quarter-circle bulge.
    const KnownArc bottom{{1, 0}, 1, pi, pi};                           // (0,0) → (2,0) under the square
    const KnownArc right{{3, 1}, std::sqrt(2.0), 5 * pi / 4, -pi / 2};  // (2,0) → (2,2), bulging inward
    const KnownArc top{{1, 1}, std::sqrt(2.0), pi / 4, pi / 2};         // (2,2) → (0,2), bulging outward
    C2DPolyArc poly;
    poly.Lines.Add(new C2DArc(bottom.Arc()));
    poly.Lines.Add(new C2DArc(right.Arc()));
    poly.Lines.Add(new C2DArc(top.Arc()));
    poly.Lines.Add(new C2DLine(C2DPoint(0, 2), C2DPoint(0, 0)));
    poly.MakeLineRects();
    poly.RebuildBoundingRect();

    std::vector<C2DPoint> ring;
    for (const KnownArc* a : {&bottom, &right, &top}) {
        auto pts = a->Densified(kDense);
        ring.insert(ring.end(), pts.begin(), pts.end() - 1);
    }
    ring.push_back(C2DPoint(0, 2));
    const auto region = geos.Polygon(ring);
    EXPECT_NEAR(poly.Area(), geos.Area(region.get()), 1e-6 * poly.Area());

    // Adding the half arc under the square of the reference example adds π/2.
    auto square = MakePolygon<C2DPolyArc>({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    EXPECT_NEAR(square->Area(), 4, 1e-15);
    square->Lines.DeleteAt(0);
    square->Lines.Add(new C2DArc(C2DLine(C2DPoint(0, 0), C2DPoint(2, 0)), 1, false, true));
    EXPECT_NEAR(square->Area(), 4 + pi / 2, 1e-14);

    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(-1, 3.5);
    int inside = 0;
    for (int k = 0; k < 300; ++k) {
        const C2DPoint p(u(rng), u(rng));
        const auto gp = geos.Point(p);
        const auto boundary = geos.Boundary(region.get());
        const double edge = geos.Distance(boundary.get(), gp.get());
        if (edge < 1e-6) continue;
        const bool in = geos.Contains(region.get(), gp.get());
        inside += in;
        EXPECT_EQ(poly.Contains(p), in) << p.x << "," << p.y;
        EXPECT_NEAR(std::fabs(poly.Distance(p)), edge, 1e-6) << p.x << "," << p.y;
    }
    EXPECT_GT(inside, 50);
}

}  // namespace
