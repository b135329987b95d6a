// Random shapes from arbitrary bytes: sequences of constructions,
// transformations and queries over every class of the plane-geometry family.
// Coordinates are mostly small integers (so that degenerate, touching and
// collinear cases come often), sometimes raw doubles (NaN, infinities).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "C2DCircle.h"
#include "C2DHoledPolyBase.h"
#include "C2DRoute.h"
#include "C2DSegment.h"
#include "C2DTriangle.h"
#include "GeometryFixtures.h"

namespace {

// Runs a small random program over the geometry classes. Each step either builds a shape from the
// input or picks one from a pool of at most eight, applies one operation to it and puts it back at
// the end of the pool. Small builders turn bytes into coordinates, points, lines, arcs and closed
// edge chains, and the shape builder combines these into objects held by their base class. No
// result is compared with an expected value, so only a crash, a hang or a sanitizer report makes
// an input interesting.
double Coord(FuzzedDataProvider& in) {
    // One draw in eight lands here. Range draws give their lower bound once the input is used up,
    // so coordinates drawn after that also take this branch.
    if (in.ConsumeIntegralInRange(0, 7) == 0) return in.ConsumeFloatingPoint<double>();
    // Gives one of 17 multiples of 0.5 from -4 to 4, all exact in binary, so equal coordinates
    // really compare equal.
    return in.ConsumeIntegralInRange(-8, 8) * 0.5;
}

C2DPoint Point(FuzzedDataProvider& in) {
    // Drawn into a local first because C++ leaves the evaluation order of arguments open;
    // otherwise the same input could swap x and y under another compiler.
    const double x = Coord(in);
    return C2DPoint(x, Coord(in));
}

C2DLine Line(FuzzedDataProvider& in) {
    const C2DPoint a = Point(in);
    return C2DLine(a, Point(in));
}

C2DArc Arc(FuzzedDataProvider& in) {
    const C2DLine chord = Line(in);
    const double radius = Coord(in);
    const bool centreOnRight = in.ConsumeBool();
    return C2DArc(chord, radius, centreOnRight, in.ConsumeBool());
}

std::vector<C2DPoint> Vertices(FuzzedDataProvider& in) {
    std::vector<C2DPoint> pts(in.ConsumeIntegralInRange(0, 12));
    for (C2DPoint& p : pts) p = Point(in);
    return pts;
}

// Edges in boundary order, some of them arcs over the same chords.
template <class Poly>
std::unique_ptr<Poly> Polygon(FuzzedDataProvider& in) {
    const std::vector<C2DPoint> pts = Vertices(in);
    auto poly = std::make_unique<Poly>();
    for (std::size_t k = 0; k < pts.size(); ++k) {
        // The modulus closes the ring: three points give the edges 0-1, 1-2 and 2-0. One point
        // gives a single edge from the point to itself, and with no points the loop body never
        // runs, so there is no division by zero.
        const C2DLine chord(pts[k], pts[(k + 1) % pts.size()]);
        if (in.ConsumeIntegralInRange(0, 3) == 0) {
            const double radius = Coord(in);
            const bool centreOnRight = in.ConsumeBool();
            // The radius is drawn without regard to the chord, so it may be zero, negative or less
            // than half the chord's length.
            poly->Lines.Add(new C2DArc(chord, radius, centreOnRight, in.ConsumeBool()));
        } else {
            poly->Lines.Add(new C2DLine(chord));
        }
    }
    if (in.ConsumeIntegralInRange(0, 7) != 0) {  // sometimes the rectangles stay unbuilt
        poly->MakeLineRects();
        poly->RebuildBoundingRect();
    }
    return poly;
}

// Only the set case calls this method again, passing a larger depth, which is what bounds the
// recursion.
std::unique_ptr<C2DBase> Shape(FuzzedDataProvider& in, int depth) {
    switch (in.ConsumeIntegralInRange(0, 12)) {
        case 0:
            return std::make_unique<C2DPoint>(Point(in));
        case 1:
            return std::make_unique<C2DLine>(Line(in));
        case 2:
            return std::make_unique<C2DArc>(Arc(in));
        case 3: {
            const C2DPoint c = Point(in);
            return std::make_unique<C2DCircle>(c, Coord(in));
        }
        case 4:
            return std::make_unique<C2DSegment>(Arc(in));
        case 5: {
            auto r = std::make_unique<C2DRect>();
            r->SetToPoint(Point(in));
            r->ExpandToInclude(Point(in));
            return r;
        }
        case 6:
            // The builder fills the edge list directly, so a C2DPolygon can receive arcs as well
            // as straight edges.
            return Polygon<C2DPolygon>(in);
        case 7:
            return Polygon<C2DPolyArc>(in);
        case 8: {
            auto h = std::make_unique<C2DHoledPolyArc>();
            // Half the time the rim stays as the constructor left it, so holes also occur without
            // a rim having been assigned.
            if (in.ConsumeBool()) h->Rim = Polygon<C2DPolyArc>(in);
            const int holes = in.ConsumeIntegralInRange(0, 3);
            for (int k = 0; k < holes; ++k) h->Holes.Add(Polygon<C2DPolygon>(in).release());
            return h;
        }
        case 9: {
            auto r = std::make_unique<C2DRoute>();
            for (const C2DPoint& p : Vertices(in)) r->Points.AddCopy(p);
            return r;
        }
        case 10: {
            const C2DPoint a = Point(in), b = Point(in);
            return std::make_unique<C2DTriangle>(a, b, Point(in));
        }
        case 11: {
            auto s = std::make_unique<C2DPointSet>();
            for (const C2DPoint& p : Vertices(in)) s->AddCopy(p);
            return s;
        }
        default: {
            auto s = std::make_unique<C2DBaseSet>();
            // Sets at depth 0 and 1 draw up to four members and a set at depth 2 stays empty, so
            // one call builds at most 1 + 4 + 16 = 21 shapes of this nesting.
            const int members = depth < 2 ? in.ConsumeIntegralInRange(0, 4) : 0;
            for (int k = 0; k < members; ++k) s->Add(Shape(in, depth + 1).release());
            return s;
        }
    }
}

void Query(FuzzedDataProvider& in, C2DBase& s, std::vector<std::unique_ptr<C2DBase>>& shapes) {
    // Being volatile, it forces each result to be stored, so the optimizer cannot drop the
    // calculation that led to it.
    volatile double sink = 0;
    switch (in.ConsumeIntegralInRange(0, 15)) {
        case 0:
            s.Translate(C2DVector(Coord(in), Coord(in)));
            break;
        case 1:
            s.RotateClockwise(Coord(in), Point(in));
            break;
        case 2:
            s.Scale(Coord(in), Point(in));
            break;
        case 3:
            s.ReflectInLine(Line(in));
            break;
        case 4:
            s.ReflectInPoint(Point(in));
            break;
        case 5:
            sink = s.Distance(Point(in));
            break;
        case 6: {
            C2DRect r;
            s.BoundingRect(r);
            sink = r.Width();
            break;
        }
        case 7: {
            CProjectionRange r;
            s.ProjectOnVector(C2DVector(Coord(in), Coord(in)), r);
            sink = r.Max;
            break;
        }
        case 8: {
            CProjectionRange r;
            s.ProjectOnLine(Line(in), r);
            sink = r.Min;
            break;
        }
        case 9:
            s.SnapToGrid();
            break;
        case 10: {  // edge against edge
            // The type code is the only guard before the unchecked downcast, so a class may be
            // admitted here only if it derives from C2DLineBase.
            if (s.TypeCode() != k2DLine && s.TypeCode() != k2DArc) break;
            const auto& edge = static_cast<C2DLineBase&>(s);
            const C2DArc other = Arc(in);
            const C2DLine line = Line(in);
            C2DPointSet points;
            C2DPoint a, b;
            sink = edge.Crosses(other, &points) + edge.Crosses(line, &points);
            // The second call passes null for the first output point, so the path without that
            // output runs too.
            sink = edge.DistanceToLineBase(other, &a, &b) + edge.DistanceToLineBase(line, nullptr, &b);
            sink = edge.DistanceAndNearest(Point(in), &a) + edge.Length();
            C2DLineBaseSet pieces;
            edge.SplitAtPoints(points, pieces);
            break;
        }
        case 11: {  // polygon queries
            // This is a range test, not a list: the cast below holds only while every code between
            // the two bounds belongs to a class derived from C2DPolyBase. The transformation case
            // further down relies on the same order.
            if (s.TypeCode() < k2DPolyBase || s.TypeCode() > k2DPolygon) break;
            auto& poly = static_cast<C2DPolyBase&>(s);
            C2DPointSet points;
            sink = poly.Contains(Point(in)) + poly.CrossesLine(Arc(in), points) + poly.Area();
            if (in.ConsumeBool()) poly.ReverseDirection();
            // The index may be any int, negative or far past the last edge, hence the null test
            // before use.
            const C2DLineBase* e = poly.GetLine(in.ConsumeIntegral<int>());
            if (e) sink = e->Length();
            break;
        }
        case 12: {  // circle and segment queries
            if (s.TypeCode() == k2DCircle) {
                auto& c = static_cast<C2DCircle&>(s);
                C2DPointSet points;
                C2DPoint a, b;
                sink = c.CrossesCircle(C2DCircle(Point(in), Coord(in)), &points) + c.CrossesLine(Line(in), &points);
                sink = c.DistanceToLine(Line(in), &a, &b);
            } else if (s.TypeCode() == k2DSegment) {
                auto& seg = static_cast<C2DSegment&>(s);
                sink = seg.Contains(Point(in)) + seg.Area() + seg.SignedArea();
            }
            break;
        }
        case 13: {  // set queries with indexes from the input
            if (s.TypeCode() != k2DBaseSet && s.TypeCode() != k2DPointSet) break;
            auto& set = static_cast<C2DBaseSet&>(s);
            // The upper bound is the count itself, so the draw is valid for an empty set. With
            // three members it gives 0 to 3, and 3 skips both the lookup and the deletion.
            const std::size_t i = in.ConsumeIntegralInRange<std::size_t>(0, set.Count());
            if (i < set.Count()) sink = set.GetAt(i)->Distance(Point(in));
            if (in.ConsumeBool() && i < set.Count()) set.DeleteAt(i);
            set.SortByDistanceFrom(Point(in));
            if (s.TypeCode() == k2DPointSet) {
                auto& points = static_cast<C2DPointSet&>(set);
                points.SortByAngleClockwise(Point(in), C2DVector(Coord(in), Coord(in)));
                points.SortByAngleAnticlockwise(Point(in), C2DVector(Coord(in), Coord(in)));
            }
            // Point sets are left out because the shape taken from the pool can be of any class,
            // while the sorts above treat the members as points.
            if (s.TypeCode() == k2DBaseSet && !shapes.empty() && in.ConsumeBool()) {
                // Ownership leaves the pool before the set receives the raw pointer, so there is
                // one owner throughout. Sets can nest deeper this way than the shape builder
                // allows.
                std::unique_ptr<C2DBase> moved = std::move(shapes.back());
                shapes.pop_back();
                set.Add(moved.release());  // the queried shape is out of the list
            }
            break;
        }
        case 14: {  // caller transformations of polygons
            if (s.TypeCode() < k2DPolyBase || s.TypeCode() > k2DPolygon) break;
            struct Shear : C2DTransformation {
                double k;
                // Only x changes, so the inverse sees the same y and subtracts the same product;
                // the round trip is exact except for rounding and overflow.
                void Transform(double& x, double& y) override { x += k * y; }
                void InverseTransform(double& x, double& y) override { x -= k * y; }
            } shear;
            shear.k = Coord(in);
            static_cast<C2DPolyBase&>(s).ApplyTransform(shear);
            static_cast<C2DPolyBase&>(s).ApplyInverseTransform(shear);
            break;
        }
        default:
            break;
    }
    (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    std::vector<std::unique_ptr<C2DBase>> shapes;
    for (int step = 0; step < 200 && in.remaining_bytes() > 0; ++step) {
        // An empty pool builds at once without spending input on the draw, and a full one never
        // builds. In between, one step in four adds a shape.
        if (shapes.size() < 8 && (shapes.empty() || in.ConsumeIntegralInRange(0, 3) == 0)) {
            shapes.push_back(Shape(in, 0));
            continue;
        }
        const std::size_t k = in.ConsumeIntegralInRange<std::size_t>(0, shapes.size() - 1);
        // The shape queried is taken out, so a set cannot swallow itself.
        std::unique_ptr<C2DBase> s = std::move(shapes[k]);
        // The moved-from slot holds null, so it must go before the query, which may hand a pool
        // entry to a set.
        shapes.erase(shapes.begin() + static_cast<std::ptrdiff_t>(k));
        Query(in, *s, shapes);
        shapes.push_back(std::move(s));
    }
    return 0;
}
