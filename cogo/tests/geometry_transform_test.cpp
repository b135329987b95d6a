// Transformations of every shape: isometries keep distances, round trips
// return, the shapes' invariants hold; NaN input passes through as NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "C2DCircle.h"
#include "C2DHoledPolyBase.h"
#include "C2DRoute.h"
#include "C2DSegment.h"
#include "C2DTriangle.h"
#include "GeometryFixtures.h"

namespace {

using std::numbers::pi;

// One shape under test. make builds a new object on each call, so a test can transform one and
// compare it with an untouched twin.
struct ShapeCase {
    std::string name;
    std::function<std::unique_ptr<C2DBase>()> make;
    bool axisAligned;  // a rectangle: rotations and mirrors keep its orientation
};

// The list holds factories rather than objects, and the tests reach the shapes through C2DBase, so
// a new entry is picked up by each test that loops over the list.
std::vector<ShapeCase> Shapes() {
    return {
        {"point", [] { return std::make_unique<C2DPoint>(1.5, -0.5); }, false},
        {"line", [] { return std::make_unique<C2DLine>(C2DPoint(-1, 0.5), C2DPoint(2, 1.5)); }, false},
        {"rect", [] { return std::make_unique<C2DRect>(-1, 2, 3, 0.5); }, true},
        {"arc", [] { return std::make_unique<C2DArc>(C2DLine(C2DPoint(-1, 0), C2DPoint(1, 0.5)), 1.5, true, true); }, false},
        {"circle", [] { return std::make_unique<C2DCircle>(C2DPoint(0.5, 0.25), 1.25); }, false},
        {"segment",
         [] { return std::make_unique<C2DSegment>(C2DArc(C2DLine(C2DPoint(-1, 0), C2DPoint(1, 0)), 1.2, false, true)); }, false},
        {"polygon",
         [] {
             return std::unique_ptr<C2DBase>(MakePolygon({{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}}));
         },
         false},
        {"polyarc",
         [] {
             // MakePolygon closes the three corners itself, so edge 2 is the straight line from
             // (0, 2) to (2, 0). The arc added next becomes edge 3 with the same ends, and
             // deleting edge 2 leaves the outline closed.
             auto p = MakePolygon<C2DPolyArc>({{2, 0}, {2, 2}, {0, 2}});
             // The radius must be at least half the chord: the chord is 2√2, half of it about
             // 1.41, and 1.8 is enough.
             p->Lines.Add(new C2DArc(C2DLine(C2DPoint(0, 2), C2DPoint(2, 0)), 1.8, true, true));
             std::unique_ptr<C2DBase> out(p.release());
             auto& poly = static_cast<C2DPolyArc&>(*out);
             poly.Lines.DeleteAt(2);  // the straight closing edge, replaced by the arc
             // Lines was edited directly, so the stored rectangles still describe the straight
             // edge, while the arc bulges away from it. Both the edge rectangles and the overall
             // one have to be rebuilt before the shape is used.
             poly.MakeLineRects();
             poly.RebuildBoundingRect();
             return out;
         },
         false},
        {"holed",
         [] {
             auto h = std::make_unique<C2DHoledPolygon>();
             h->Rim = MakePolygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
             h->Holes.Add(MakePolygon({{1, 1}, {2, 1}, {1.5, 2.5}}).release());
             return std::unique_ptr<C2DBase>(h.release());
         },
         false},
        {"route",
         [] {
             auto r = std::make_unique<C2DRoute>();
             for (C2DPoint p : {C2DPoint(0, 0), C2DPoint(2, 1), C2DPoint(3, -1), C2DPoint(5, 0)}) r->Points.AddCopy(p);
             return std::unique_ptr<C2DBase>(r.release());
         },
         false},
        {"triangle", [] { return std::make_unique<C2DTriangle>(C2DPoint(0, 0), C2DPoint(4, 1), C2DPoint(1, 3)); }, false},
        {"set",
         [] {
             auto s = std::make_unique<C2DBaseSet>();
             s->Add(new C2DCircle(C2DPoint(5, 5), 1));
             s->Add(new C2DLine(C2DPoint(-3, 0), C2DPoint(-1, -2)));
             return std::unique_ptr<C2DBase>(s.release());
         },
         false},
    };
}

// The distances from a fixed set of probes, the shape's fingerprint.
std::vector<C2DPoint> Probes() {
    // The fixed seed gives each call the same 25 points, and the range from -6 to 6 spans the
    // places where the shapes lie.
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(-6, 6);
    std::vector<C2DPoint> probes;
    for (int k = 0; k < 25; ++k) probes.emplace_back(u(rng), u(rng));
    return probes;
}

// A motion in two forms. Both must use the same parameters, since the tests compare the moved
// shape's distance to the moved probe with the distance before the move.
struct Motion {
    std::string name;
    std::function<void(C2DBase&)> shape;
    std::function<void(C2DPoint&)> point;  // the same motion applied to a probe
};

std::vector<Motion> Isometries() {
    // The lambdas below capture these two locals by value because they outlive this function. A
    // capture by reference would dangle.
    const C2DLine mirror(C2DPoint(1, -2), C2DPoint(2.5, 1));
    const C2DPoint origin(1.5, -2);
    return {
        {"translate", [](C2DBase& s) { s.Translate(C2DVector(3, -7)); }, [](C2DPoint& p) { p.Translate(C2DVector(3, -7)); }},
        {"rotate", [=](C2DBase& s) { s.RotateClockwise(0.7, origin); }, [=](C2DPoint& p) { p.RotateClockwise(0.7, origin); }},
        {"reflect line", [=](C2DBase& s) { s.ReflectInLine(mirror); }, [=](C2DPoint& p) { p.ReflectInLine(mirror); }},
        {"reflect point", [=](C2DBase& s) { s.ReflectInPoint(origin); }, [=](C2DPoint& p) { p.ReflectInPoint(origin); }},
    };
}

TEST(GeometryTransform, IsometriesKeepDistances) {
    const auto probes = Probes();
    for (const auto& shape : Shapes()) {
        for (const auto& motion : Isometries()) {
            // The names must match the strings in Isometries(), or the skip no longer applies.
            // Translation and point reflection still run for rectangles, because a half turn maps
            // an axis-aligned rectangle onto an axis-aligned one.
            if (shape.axisAligned && (motion.name == "rotate" || motion.name == "reflect line")) continue;
            const auto before = shape.make();
            auto after = shape.make();
            motion.shape(*after);
            // The probe is a copy because the motion changes it, and d has to be taken first. For
            // the point shape (1.5, -0.5) and probe (1, 1), translation gives (4.5, -7.5) and (4,
            // -6), and both pairs are √2.5 apart.
            for (C2DPoint p : probes) {
                const double d = before->Distance(p);
                motion.point(p);
                EXPECT_NEAR(after->Distance(p), d, 1e-12) << shape.name << " " << motion.name;
            }
        }
    }
}

TEST(GeometryTransform, RotationRoundTripAndScaling) {
    const auto probes = Probes();
    const C2DPoint origin(1.5, -2);
    // Rectangles are not skipped here: although they keep their orientation when rotated, turning
    // by theta and back must still restore them.
    for (const auto& shape : Shapes()) {
        for (double theta : {0.3, pi / 2, 2.5, -1.1}) {
            // Both shapes are made anew for each angle, so rounding errors do not add up from one
            // angle to the next.
            const auto before = shape.make();
            auto after = shape.make();
            after->RotateClockwise(theta, origin);
            after->RotateClockwise(-theta, origin);
            C2DRect a, b;
            before->BoundingRect(a);
            after->BoundingRect(b);
            EXPECT_NEAR(a.Left(), b.Left(), 1e-12) << shape.name;
            EXPECT_NEAR(a.Top(), b.Top(), 1e-12) << shape.name;
            EXPECT_NEAR(a.Right(), b.Right(), 1e-12) << shape.name;
            EXPECT_NEAR(a.Bottom(), b.Bottom(), 1e-12) << shape.name;
            for (const C2DPoint& p : probes) EXPECT_NEAR(after->Distance(p), before->Distance(p), 1e-12) << shape.name;
        }
        // Scaling by f about an origin multiplies every distance by f.
        const auto before = shape.make();
        // Negative distances scale too: at its own centre the circle of radius 1.25 goes from
        // -1.25 to -2.5.
        auto scaled = shape.make();
        scaled->Scale(2, origin);
        for (C2DPoint p : probes) {
            const double d = before->Distance(p);
            p.Scale(2, origin);
            EXPECT_NEAR(scaled->Distance(p), 2 * d, 1e-12) << shape.name;
        }
    }
}

TEST(GeometryTransform, InvariantsOfTheParts) {
    const C2DLine diagonal(C2DPoint(0, 0), C2DPoint(1, 1));
    // A reflected anticlockwise square keeps area 4, in a line and in a point.
    auto square = MakePolygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    // Mirroring alone turns an anticlockwise outline clockwise, which would make the area -4. The
    // positive result shows that the direction is restored as well. The point reflection after it
    // is a half turn and keeps the direction by itself.
    square->ReflectInLine(C2DLine(C2DPoint(5, 0), C2DPoint(6, 3)));
    EXPECT_NEAR(square->Area(), 4, 1e-12);
    square->ReflectInPoint(C2DPoint(-3, 1));
    EXPECT_NEAR(square->Area(), 4, 1e-12);
    auto arcSquare = MakePolygon<C2DPolyArc>({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    arcSquare->ReflectInLine(diagonal);
    EXPECT_NEAR(arcSquare->Area(), 4, 1e-12);

    // A reflected line runs from the image of its start.
    C2DLine line(C2DPoint(2, 0), C2DPoint(3, 5));
    // The diagonal y = x swaps the coordinates: the start (2, 0) becomes (0, 2) and the end (3, 5)
    // becomes (5, 3).
    line.ReflectInLine(diagonal);
    EXPECT_NEAR(line.Start.x, 0, 1e-15);
    EXPECT_NEAR(line.Start.y, 2, 1e-15);
    EXPECT_NEAR(line.EndPoint().x, 5, 1e-15);
    EXPECT_NEAR(line.EndPoint().y, 3, 1e-15);

    // A tall, thin polygon mirrored in a diagonal lies wide: its stored
    // rectangle follows, so the image of an inner point is inside.
    auto tall = MakePolygon({{0, 0}, {1, 0}, {1, 5}, {0, 5}});
    // The image covers x from 0 to 5 and y from 0 to 1, and (4, 0.5) is the image of (0.5, 4). A
    // rectangle left at the old width of 1 would shut that point out.
    tall->ReflectInLine(diagonal);
    EXPECT_NEAR(tall->BoundingRectangle.Width(), 5, 1e-12);
    EXPECT_TRUE(tall->Contains(C2DPoint(4, 0.5)));

    // Scaling by −1 is a half turn: arcs stay valid, polygons keep containment.
    C2DArc arc(C2DLine(C2DPoint(-1, 0), C2DPoint(1, 0)), 1, false, true);
    // The chord is 2 long and the radius 1, so this is a half circle at the very limit of
    // validity, with length π and its centre at the origin. The radius has to take the size of the
    // factor without its sign, as -1 would be no radius.
    arc.Scale(-1, C2DPoint(0, 0));
    EXPECT_TRUE(arc.IsValid());
    EXPECT_NEAR(arc.Length(), pi, 1e-15);
    EXPECT_NEAR(arc.CircleCentre().y, 0, 1e-15);
    C2DRect box;
    arc.BoundingRect(box);
    EXPECT_NEAR(box.Top(), 1, 1e-15);  // the lower half turned into the upper
    C2DCircle circle(C2DPoint(1, 0), 2);
    // The centre moves to (-1, 0) and the radius stays 2, so the distance there is -2. A radius of
    // -2 would turn the sign round.
    circle.Scale(-1, C2DPoint(0, 0));
    EXPECT_EQ(circle.Distance(C2DPoint(-1, 0)), -2);
    auto flipped = MakePolygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    flipped->Scale(-1, C2DPoint(0, 0));
    // The square now spans -2 to 0 on both axes. Scaling its rectangle edge by edge would put Left
    // at 0 and Right at -2, and containment would fail. The point tested is the centre, 1 from
    // each edge.
    EXPECT_TRUE(flipped->Contains(C2DPoint(-1, -1)));
    EXPECT_DOUBLE_EQ(flipped->Distance(C2DPoint(-1, -1)), -1);

    // Companions follow translations but not scaling.
    C2DPolygon withCompanions;
    withCompanions.CompanionA = std::make_unique<C2DPoint>(1, 1);
    withCompanions.CompanionB = std::make_unique<C2DPoint>(2, 2);
    withCompanions.Translate(C2DVector(1, 0));
    withCompanions.Scale(3, C2DPoint(0, 0));
    // The shift takes x from 1 to 2. Had the scaling reached the companion, x would be 6.
    EXPECT_EQ(static_cast<C2DPoint&>(*withCompanions.CompanionA).x, 2);
}

// A caller's transformation: rotation by 30°, scale 2, shift (10, −4).
class Affine : public C2DTransformation {
public:
    void Transform(double& x, double& y) override {
        // Both results are computed before either is stored, because ny still needs the old x.
        const double nx = 2 * (c * x - s * y) + 10, ny = 2 * (s * x + c * y) - 4;
        x = nx, y = ny;
    }
    void InverseTransform(double& x, double& y) override {
        // The steps are undone in reverse order: first the shift, then the scale, and last the
        // rotation through its transposed matrix.
        const double u = (x - 10) / 2, v = (y + 4) / 2;
        x = c * u + s * v, y = -s * u + c * v;
    }

private:
    const double c = std::cos(pi / 6), s = std::sin(pi / 6);
};

TEST(GeometryTransform, CallerTransformations) {
    Affine t;
    // This L shape has area 5: a 3 by 1 foot and a 1 by 2 upright.
    auto poly = MakePolygon({{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}});
    poly->ApplyTransform(t);
    EXPECT_NEAR(poly->Area(), 4 * 5, 1e-12);  // scale 2: area times 4
    poly->ApplyInverseTransform(t);
    EXPECT_NEAR(poly->Area(), 5, 1e-12);
    // A rectangle carried through the 30° turn and back by its own corners would have grown. Right
    // at 3 shows that it follows the edges.
    EXPECT_NEAR(poly->BoundingRectangle.Right(), 3, 1e-12);

    // Mismatched edge rectangles are rebuilt rather than read past.
    poly->LineRects.DeleteAll();
    poly->ApplyTransform(t);
    EXPECT_EQ(poly->LineRects.Count(), poly->Lines.Count());

    C2DArc arc(C2DLine(C2DPoint(-1, 0), C2DPoint(1, 0)), 1, false, true);
    // Scale 2 stretches the chord to 4 while the radius stays 1, less than half the chord. The arc
    // is therefore not valid until the inverse brings the chord back, and only its fields are read
    // here.
    arc.ApplyTransform(t);  // the chord moves; radius and flags stay
    EXPECT_EQ(arc.Radius, 1);
    arc.ApplyInverseTransform(t);
    EXPECT_NEAR(arc.Line.Start.x, -1, 1e-12);

    C2DHoledPolygon holed;
    holed.Rim = MakePolygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    holed.Holes.Add(MakePolygon({{1, 1}, {2, 1}, {1.5, 2.5}}).release());
    holed.ApplyTransform(t);
    // Rim and hole go through the same transformation, each area times 4: the rim from 16 to 64,
    // the triangular hole from 0.75 to 3.
    EXPECT_NEAR(holed.Rim->Area(), 64, 1e-12);
    EXPECT_NEAR(holed.Holes.GetPolyAt(0)->Area(), 3, 1e-12);
}

TEST(GeometryTransform, NaNPassesThrough) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& shape : Shapes()) {
        auto s = shape.make();
        EXPECT_TRUE(std::isnan(s->Distance(C2DPoint(nan, 1)))) << shape.name;
        EXPECT_TRUE(std::isnan(s->Distance(C2DPoint(1, nan)))) << shape.name;
        // Written as a negated less-than so that both infinity and NaN pass, since a formula may
        // reach infinity minus infinity on the way.
        EXPECT_FALSE(s->Distance(C2DPoint(inf, 1)) < 1e300) << shape.name;
        // A shape moved by NaN stays usable: every answer is defined, most NaN.
        s->Translate(C2DVector(nan, 0));
        // The calls from here to the mirror run one after another on the same NaN shape. Their
        // results are not checked; they only have to return.
        C2DRect box;
        s->BoundingRect(box);
        CProjectionRange range;
        s->ProjectOnVector(C2DVector(1, 0), range);
        s->SnapToGrid();
        s->RotateClockwise(1, C2DPoint(0, 0));
        s->ReflectInLine(C2DLine(C2DPoint(0, 0), C2DPoint(nan, 1)));
        // The set is exempt: it must return a value here, but which one is not laid down.
        EXPECT_TRUE(std::isnan(s->Distance(C2DPoint(1, 1))) || shape.name == "set") << shape.name;
    }
    auto square = MakePolygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    // A bool cannot carry NaN, so containment and crossing have to answer false for such input.
    EXPECT_FALSE(square->Contains(C2DPoint(nan, 1)));
    C2DPointSet crossings;
    EXPECT_FALSE(square->CrossesLine(C2DLine(C2DPoint(nan, 0), C2DPoint(1, 1)), crossings));
}

}  // namespace
