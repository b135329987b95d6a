/*
 * Keeps a polygon's edges, one rectangle for each edge and an outer rectangle in step, and answers
 * distance, area, crossing and containment from them. The crossing test uses the rectangles to
 * skip edges, so a change to the edges has to reach the rectangles too. Containment counts
 * crossings of a test line, and Distance takes its sign from containment. The C2DPolygon overrides
 * carry two optional companions along with the moves and work out projections and area from the
 * edges' start points.
 */
#include "C2DPolyBase.h"

#include <cmath>
#include <utility>

#include "C2DArc.h"
#include "C2DSegment.h"

void C2DPolyBase::Clear() noexcept {
    BoundingRectangle.Clear();
    Lines.DeleteAll();
    LineRects.DeleteAll();
}

C2DLineBase* C2DPolyBase::GetLine(long long i) const noexcept {
    const auto n = static_cast<long long>(Lines.Count());
    if (n == 0) return nullptr;
    // Indexes wrap round in both directions: with four edges, 5 gives edge 1 and -1 gives edge 3.
    // The remainder takes the sign of i, hence the correction below.
    long long k = i % n;
    if (k < 0) k += n;
    return Lines.GetLineBaseAt(static_cast<std::size_t>(k));
}

// Rebuilds the edge rectangles in edge order, so that index k means the same edge in both sets.
// The outer rectangle is not touched; callers whose extent has changed follow with
// RebuildBoundingRect.
void C2DPolyBase::MakeLineRects() {
    LineRects.DeleteAll();
    for (std::size_t k = 0; k < Lines.Count(); ++k) {
        auto* r = new C2DRect;
        LineRects.Add(r);
        Lines.GetAt(k)->BoundingRect(*r);
    }
}

// Joins the stored edge rectangles without looking at the edges, so those must be up to date
// first.
void C2DPolyBase::RebuildBoundingRect() noexcept {
    if (LineRects.Count() == 0) {
        BoundingRectangle.Clear();
        return;
    }
    BoundingRectangle = *LineRects.GetRectAt(0);
    for (std::size_t k = 1; k < LineRects.Count(); ++k) BoundingRectangle.ExpandToInclude(*LineRects.GetRectAt(k));
}

void C2DPolyBase::ReverseDirection() {
    // The order and the edges themselves are both reversed, which keeps the chain joined: A-B,
    // B-C, C-A becomes A-C, C-B, B-A. Doing one without the other would break the joints. The
    // extent stays the same, so the outer rectangle is kept.
    Lines.ReverseOrder();
    for (std::size_t k = 0; k < Lines.Count(); ++k) Lines.GetLineBaseAt(k)->Reverse();
    MakeLineRects();
}

// Changes the edges one by one and refreshes the matching rectangle straight after. It needs a
// rectangle for every edge, so callers test CountsAgree first; the outer rectangle is left to
// them.
template <class Op>
void C2DPolyBase::TransformEdges(Op op) {
    for (std::size_t k = 0; k < Lines.Count(); ++k) {
        C2DLineBase& edge = *Lines.GetLineBaseAt(k);
        op(edge);
        edge.BoundingRect(*LineRects.GetRectAt(k));
    }
}

void C2DPolyBase::Translate(const C2DVector& v) {
    if (!CountsAgree()) return;
    const C2DVector shift = v;
    Lines.Translate(shift);
    // A shift keeps the size of the rectangles, so they are moved along with the edges and not
    // recomputed.
    LineRects.Translate(shift);
    BoundingRectangle.Translate(shift);
}

void C2DPolyBase::RotateClockwise(double angle, const C2DPoint& origin) {
    if (!CountsAgree()) return;
    const C2DPoint o = origin;  // the arguments may belong to an edge
    TransformEdges([&](C2DLineBase& e) { e.RotateClockwise(angle, o); });
    // A turned rectangle is in general no longer parallel to the axes, so the outer one is rebuilt
    // from the edges' new rectangles.
    RebuildBoundingRect();
}

void C2DPolyBase::Scale(double factor, const C2DPoint& origin) {
    if (!CountsAgree()) return;
    const C2DPoint o = origin;
    TransformEdges([&](C2DLineBase& e) { e.Scale(factor, o); });
    // Scaling keeps a rectangle parallel to the axes, so the outer one can be scaled directly.
    BoundingRectangle.Scale(factor, o);
    // A negative factor exchanges the corners; containment and crossing tests
    // need the stored rectangle normalised.
    if (factor < 0) std::swap(BoundingRectangle.TopLeft, BoundingRectangle.BottomRight);
}

void C2DPolyBase::ReflectInLine(const C2DLine& line) {
    if (!CountsAgree()) return;
    const C2DLine mirror = line;
    for (std::size_t k = 0; k < Lines.Count(); ++k) Lines.GetAt(k)->ReflectInLine(mirror);
    // Reversing restores the turning sense and rebuilds the edge rectangles.
    ReverseDirection();
    // A mirror that is not parallel to an axis changes the extent, so the
    // stored rectangle is rebuilt rather than reflected.
    RebuildBoundingRect();
}

void C2DPolyBase::ReflectInPoint(const C2DPoint& centre) {
    if (!CountsAgree()) return;
    const C2DPoint c = centre;
    // Reflection in a point is a half turn and keeps the turning sense, so the edges need no
    // reversal as they do in ReflectInLine.
    TransformEdges([&](C2DLineBase& e) { e.ReflectInPoint(c); });
    BoundingRectangle.ReflectInPoint(c);
}

void C2DPolyBase::SnapToGrid() {
    Lines.SnapToGrid();
    LineRects.SnapToGrid();
    BoundingRectangle.SnapToGrid();
}

// A mismatch in the counts does not stop this, unlike the moves above: the edges are transformed
// and their rectangles made anew. The outer rectangle is rebuilt in both cases, since the caller's
// transformation may change the shape in ways a rectangle cannot follow.
void C2DPolyBase::ApplyTransform(C2DTransformation& t) {
    if (CountsAgree()) {
        TransformEdges([&](C2DLineBase& e) { e.ApplyTransform(t); });
    } else {
        for (std::size_t k = 0; k < Lines.Count(); ++k) Lines.GetLineBaseAt(k)->ApplyTransform(t);
        MakeLineRects();
    }
    RebuildBoundingRect();
}

// Takes the same two routes as ApplyTransform, through the inverse mapping.
void C2DPolyBase::ApplyInverseTransform(C2DTransformation& t) {
    if (CountsAgree()) {
        TransformEdges([&](C2DLineBase& e) { e.ApplyInverseTransform(t); });
    } else {
        for (std::size_t k = 0; k < Lines.Count(); ++k) Lines.GetLineBaseAt(k)->ApplyInverseTransform(t);
        MakeLineRects();
    }
    RebuildBoundingRect();
}

namespace {

// The squared distance from p to a straight edge, by the same steps as
// C2DLine::DistanceAndNearest, so that its root is that distance exactly.
double SquaredDistance(const C2DLine& line, const C2DPoint& p) noexcept {
    const C2DVector& v = line.Vector;
    const double t = (p.x - line.Start.x) * v.i + (p.y - line.Start.y) * v.j;
    double nx, ny;
    if (t < 0) {
        nx = line.Start.x, ny = line.Start.y;
    } else {
        const double len = std::sqrt(v.i * v.i + v.j * v.j);
        if (len > t / len) {
            const double f = t / (len * len);
            nx = line.Start.x + f * v.i, ny = line.Start.y + f * v.j;
        } else {
            nx = line.Start.x + v.i, ny = line.Start.y + v.j;
        }
    }
    const double dx = p.x - nx, dy = p.y - ny;
    return dx * dx + dy * dy;
}

}  // namespace

// Returns the distance to the nearest edge, negated when Contains accepts p, and 0 for a polygon
// without edges. In a square with corners (0,0) and (10,10), the point (3,5) gives -3.
double C2DPolyBase::Distance(const C2DPoint& p) const {
    const std::size_t n = Lines.Count();
    if (n == 0) return 0;
    // Straight edges are compared by squared distance (one root at the end);
    // arcs answer for themselves.
    double best = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const C2DBase& edge = *Lines.GetAt(k);
        const double d =
            edge.TypeCode() == k2DLine ? std::sqrt(SquaredDistance(static_cast<const C2DLine&>(edge), p)) : edge.Distance(p);
        // The first edge sets best unconditionally, since the starting 0 would beat any real
        // distance.
        if (k == 0 || d < best) best = d;
    }
    return Contains(p) ? -best : best;
}

void C2DPolyBase::ProjectOnVector(const C2DVector& v, CProjectionRange& range) const { Lines.ProjectOnVector(v, range); }

void C2DPolyBase::ProjectOnLine(const C2DLine& line, CProjectionRange& range) const { Lines.ProjectOnLine(line, range); }

// Sums the cross products of the edges' ends, which gives the signed area of the polygon of
// chords, then adds the part between chord and curve for arcs. With y upwards an anticlockwise
// outline is positive: the square (0,0), (10,0), (10,10), (0,10) sums to 200 and gives 100.
double C2DPolyBase::Area() const {
    const std::size_t n = Lines.Count();
    double sum = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const C2DLineBase& edge = *Lines.GetLineBaseAt(k);
        const C2DPoint s = edge.StartPoint(), e = edge.EndPoint();
        sum += s.x * e.y - e.x * s.y;
    }
    double area = sum / 2;
    for (std::size_t k = 0; k < n; ++k) {
        const C2DLineBase& edge = *Lines.GetLineBaseAt(k);
        if (edge.TypeCode() == k2DArc) area += C2DSegment(static_cast<const C2DArc&>(edge)).SignedArea();
    }
    return area;
}

bool C2DPolyBase::CrossesLine(const C2DLineBase& edge, C2DPointSet& points) const {
    C2DRect r;
    edge.BoundingRect(r);
    // A miss on the outer rectangle ends the search before any edge is looked at, and points is
    // left untouched. The edge rectangles are read by index below, which is why the counts must
    // agree.
    if (!BoundingRectangle.Overlaps(r) || !CountsAgree()) return false;
    C2DPointSet found;
    bool crosses = false;
    const std::size_t n = Lines.Count();
    for (std::size_t k = 0; k < n; ++k) {
        // The cheap rectangle test comes first and spares the exact crossing test for edges that
        // are out of reach.
        if (LineRects.GetRectAt(k)->Overlaps(r) && Lines.GetLineBaseAt(k)->Crosses(edge, &found)) crosses = true;
    }
    points.MoveAllFrom(found);
    return crosses;
}

// Counts how often a line from p to the right meets the outline; an odd number means inside. In
// the square (0,0) to (10,10), the line from (5,5) ends at x = 15 and meets the right side once,
// so the point is inside. A point in a notch that meets two edges is outside.
bool C2DPolyBase::Contains(const C2DPoint& p) const {
    if (!BoundingRectangle.Contains(p)) return false;
    // Rising by 1e-6 over its length keeps the test line off horizontal edges
    // and off vertices at p's height.
    const C2DLine test(p, C2DVector(BoundingRectangle.Width(), 1e-6));
    C2DPointSet crossings;
    if (!CrossesLine(test, crossings)) return false;
    // Sorting puts the crossing nearest to p at index 0, which the boundary test below relies on.
    // A crossing at the very start of the test line counts, so a p lying on a straight edge can
    // show up there.
    crossings.SortByDistanceFrom(p);
    if (crossings.GetPointAt(0)->IsEqual(p)) return true;  // on the boundary
    return crossings.Count() % 2 == 1;
}

C2DPolygon::~C2DPolygon() {
    CompanionA.reset();
    CompanionB.reset();
    Clear();
}

void C2DPolygon::Translate(const C2DVector& v) {
    const C2DVector shift = v;
    if (HasCompanions()) {
        CompanionA->Translate(shift);
        CompanionB->Translate(shift);
    }
    C2DPolyBase::Translate(shift);
}

void C2DPolygon::RotateClockwise(double angle, const C2DPoint& origin) {
    // One copy made up front serves both companions and the base, whichever object the argument
    // belongs to.
    const C2DPoint o = origin;
    if (HasCompanions()) {
        CompanionA->RotateClockwise(angle, o);
        CompanionB->RotateClockwise(angle, o);
    }
    C2DPolyBase::RotateClockwise(angle, o);
}

void C2DPolygon::ReflectInLine(const C2DLine& line) {
    // The companions and this polygon are reflected in the same copy of the mirror. The base call
    // also reverses the edges, so the turning sense is kept.
    const C2DLine mirror = line;
    if (HasCompanions()) {
        CompanionA->ReflectInLine(mirror);
        CompanionB->ReflectInLine(mirror);
    }
    C2DPolyBase::ReflectInLine(mirror);
}

void C2DPolygon::ReflectInPoint(const C2DPoint& centre) {
    const C2DPoint c = centre;
    if (HasCompanions()) {
        CompanionA->ReflectInPoint(c);
        CompanionB->ReflectInPoint(c);
    }
    C2DPolyBase::ReflectInPoint(c);
}

// Corners are enough for straight edges, and in a closed outline each corner is the start of one
// edge. The first corner resets the range and the others widen it; with no edges the range is left
// as it was.
void C2DPolygon::ProjectOnVector(const C2DVector& v, CProjectionRange& range) const {
    const std::size_t n = Lines.Count();
    if (n == 0) return;
    range.SetTo(Lines.GetLineBaseAt(0)->StartPoint().ProjectionOnVector(v));
    for (std::size_t k = 1; k < n; ++k) range.Include(Lines.GetLineBaseAt(k)->StartPoint().ProjectionOnVector(v));
}

// Works like ProjectOnVector, with distances measured from the line's start.
void C2DPolygon::ProjectOnLine(const C2DLine& line, CProjectionRange& range) const {
    const std::size_t n = Lines.Count();
    if (n == 0) return;
    range.SetTo(Lines.GetLineBaseAt(0)->StartPoint().ProjectionOnLine(line));
    for (std::size_t k = 1; k < n; ++k) range.Include(Lines.GetLineBaseAt(k)->StartPoint().ProjectionOnLine(line));
}

// Takes the corners from the edges' start points, so the stored ends play no part. The result is
// signed, positive for an anticlockwise outline with y upwards: (0,0), (4,0), (0,3) sums to 12 and
// gives 6.
double C2DPolygon::Area() const {
    const std::size_t n = Lines.Count();
    if (n == 0) return 0;
    double sum = 0;
    C2DPoint p = Lines.GetLineBaseAt(0)->StartPoint();
    for (std::size_t k = 0; k < n; ++k) {
        // The remainder brings the last corner back to the first and closes the outline.
        const C2DPoint q = Lines.GetLineBaseAt((k + 1) % n)->StartPoint();
        sum += p.x * q.y - q.x * p.y;
        p = q;
    }
    return sum / 2;
}
