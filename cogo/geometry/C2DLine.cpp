/*
 * Does the geometry of a straight segment held as a start point and a vector, with the end
 * computed when it is needed. Crossings are solved as fractions along both segments, and the
 * nearest-point search for a single point is reused to measure the distance between two segments.
 * Pairs with an arc are recognised by type code and passed to the arc's own methods. Changes that
 * have to act on points go through TransformEnds, which moves both ends and rebuilds the vector.
 */
#include "C2DLine.h"

#include "C2DArc.h"
#include "C2DRect.h"

void C2DLine::Set(const C2DPoint& from, const C2DPoint& to) noexcept {
    Start = from;
    Vector = to - from;
}

void C2DLine::GrowFromMidPoint(double f) noexcept {
    // Start moves while Vector still has its old length; scaling first would shift the midpoint.
    // From (0,0) with vector (10,0) and f = 2, Start goes to (-5,0), the length becomes 20 and the
    // midpoint stays at (5,0).
    Start.Translate(Vector.Scaled(-(f - 1) / 2));
    Vector.ScaleBy(f);
}

bool C2DLine::IsOnRight(const C2DPoint& p) const noexcept {
    const C2DPoint& s = Start;
    const C2DPoint e = EndPoint();
    // This is twice the signed area of the triangle s, e, p, negative when it turns clockwise with
    // y upwards. For the line (0,0) to (0,10) and p = (1,5) it is -10, so p is on the right.
    return s.x * (e.y - p.y) + e.x * (p.y - s.y) + p.x * (s.y - e.y) < 0;
}

bool C2DLine::CrossesLine(const C2DLine& other, C2DPointSet* points) const {
    const C2DVector& dA = Vector;
    const C2DVector& dB = other.Vector;
    const double d = dB.j * dA.i - dB.i * dA.j;
    // Parallel lines, collinear overlapping ones included, never cross.
    if (d == 0) return false;
    const C2DVector r = Start - other.Start;
    // u is the fraction along this line and w the fraction along the other. For (0,0) to (10,0)
    // against (5,-5) to (5,5), d is 100, both fractions are 0.5 and the crossing is (5,0).
    const double u = (dB.i * r.j - dB.j * r.i) / d;
    const double w = (r.j * dA.i - r.i * dA.j) / d;
    // Leaving out 1 makes a line passing through a joint of two chained edges meet the edge that
    // starts there and not the one that ends there, so the joint is not counted twice. The negated
    // test also rejects NaN.
    if (!(0 <= u && u < 1 && 0 <= w && w < 1)) return false;
    if (points) points->AddCopy(PointAt(u));
    return true;
}

double C2DLine::DistanceAndNearest(const C2DPoint& p, C2DPoint* nearest) const {
    // t is the distance along the line times its length. For (0,0) to (10,0) and p = (4,3), t is
    // 40, t / len is 4 and the nearest point is at fraction 0.4, that is (4,0).
    const double t = (p - Start).Dot(Vector);
    C2DPoint n;
    if (t < 0) {
        n = Start;
    } else {
        const double len = Vector.Length();
        // On a line of zero length t / len is NaN, the comparison fails and the end point, equal
        // to the start, is taken.
        if (len > t / len)
            n = PointAt(t / (len * len));
        else
            n = EndPoint();
    }
    if (nearest) *nearest = n;
    return p.Distance(n);
}

// Settles the cases where one end is plainly nearest, then a true crossing, and last compares the
// four ends with the opposite lines.
double C2DLine::DistanceToLine(const C2DLine& o, C2DPoint* onThis, C2DPoint* onOther) const {
    const C2DPoint tStart = Start, tEnd = EndPoint();
    const C2DPoint oStart = o.Start, oEnd = o.EndPoint();
    const double lt = Vector.Length(), lo = o.Vector.Length();

    // Where the other line lies wholly before or beyond one end of a line, that
    // end is the nearest point of the line.
    const double t1 = Vector.Dot(oStart - tStart), t2 = Vector.Dot(oEnd - tStart);
    // A line of zero length has t1 and t2 both 0 and returns here, before the division by lt
    // below. The test on s1 and s2 does the same for lo.
    if (t1 <= 0 && t2 <= 0) {
        if (onThis) *onThis = tStart;
        return o.DistanceAndNearest(tStart, onOther);
    }
    if (t1 / lt >= lt && t2 / lt >= lt) {
        if (onThis) *onThis = tEnd;
        return o.DistanceAndNearest(tEnd, onOther);
    }
    const double s1 = o.Vector.Dot(tStart - oStart), s2 = o.Vector.Dot(tEnd - oStart);
    if (s1 <= 0 && s2 <= 0) {
        if (onOther) *onOther = oStart;
        return DistanceAndNearest(oStart, onThis);
    }
    if (s1 / lo >= lo && s2 / lo >= lo) {
        if (onOther) *onOther = oEnd;
        return DistanceAndNearest(oEnd, onThis);
    }

    C2DPointSet crossing;
    // A touch at a far end, which CrossesLine does not count, and overlapping parallel lines fall
    // through to the comparison of ends.
    if (CrossesLine(o, &crossing)) {
        if (onThis) *onThis = *crossing.GetPointAt(0);
        if (onOther) *onOther = *crossing.GetPointAt(0);
        return 0;
    }

    // Each end against its nearest point on the other line. An end whose foot
    // falls outside the other line still takes part (with that line's nearer
    // end): the nearest approach of two segments may join two ends neither of
    // which projects onto the other segment.
    bool found = false;
    double best = 0;
    auto consider = [&](const C2DPoint& end, const C2DLine& onto, bool endIsOther) {
        C2DPoint foot;
        const double d = onto.DistanceAndNearest(end, &foot);
        // A tie keeps the earlier candidate, so the order of the calls below decides which pair is
        // reported. For (0,0) to (10,0) and (0,5) to (10,5) that is (0,0) with (0,5).
        if (found && !(d < best)) return;
        found = true;
        best = d;
        if (onThis) *onThis = endIsOther ? foot : end;
        if (onOther) *onOther = endIsOther ? end : foot;
    };
    consider(oStart, *this, true);
    consider(oEnd, *this, true);
    consider(tStart, o, false);
    consider(tEnd, o, false);
    return best;
}

bool C2DLine::Crosses(const C2DLineBase& other, C2DPointSet* points) const {
    if (other.TypeCode() == k2DLine) return CrossesLine(static_cast<const C2DLine&>(other), points);
    if (other.TypeCode() == k2DArc) return static_cast<const C2DArc&>(other).CrossesLine(*this, points);
    // An edge of another type counts as not crossing, and points is left alone.
    return false;
}

double C2DLine::DistanceToLineBase(const C2DLineBase& other, C2DPoint* onThis, C2DPoint* onOther) const {
    if (other.TypeCode() == k2DLine) return DistanceToLine(static_cast<const C2DLine&>(other), onThis, onOther);
    // The arc is now the object asked, so the two output pointers change places.
    if (other.TypeCode() == k2DArc) return static_cast<const C2DArc&>(other).DistanceToLine(*this, onOther, onThis);
    return 0;
}

template <class Op>
void C2DLine::TransformEnds(Op op) {
    // The end has to be taken before op moves Start, since it is computed from Start and Vector.
    C2DPoint end = EndPoint();
    op(Start);
    op(end);
    Vector = end - Start;
}

void C2DLine::Translate(const C2DVector& v) { Start.Translate(v); }

void C2DLine::RotateClockwise(double angle, const C2DPoint& origin) {
    Start.RotateClockwise(angle, origin);
    // A vector has no position, so it turns by the angle without regard to origin, and the end
    // follows from the two.
    Vector.TurnRight(angle);
}

void C2DLine::Scale(double factor, const C2DPoint& origin) {
    const C2DPoint o = origin;  // may be this line's own start
    TransformEnds([&](C2DPoint& p) { p.Scale(factor, o); });
}

void C2DLine::ReflectInLine(const C2DLine& line) {
    // The mirror may be this very line: keep a copy before moving anything.
    const C2DLine mirror = line;
    TransformEnds([&](C2DPoint& p) { p.ReflectInLine(mirror); });
}

void C2DLine::ReflectInPoint(const C2DPoint& centre) {
    const C2DPoint c = centre;
    TransformEnds([&](C2DPoint& p) { p.ReflectInPoint(c); });
}

void C2DLine::SnapToGrid() {
    TransformEnds([](C2DPoint& p) { p.SnapToGrid(); });
}

void C2DLine::ApplyTransform(C2DTransformation& t) {
    TransformEnds([&](C2DPoint& p) { t.Transform(p.x, p.y); });
}

void C2DLine::ApplyInverseTransform(C2DTransformation& t) {
    TransformEnds([&](C2DPoint& p) { t.InverseTransform(p.x, p.y); });
}

double C2DLine::Distance(const C2DPoint& p) const { return DistanceAndNearest(p, nullptr); }

void C2DLine::BoundingRect(C2DRect& out) const {
    // The two ends are enough here and in the projections below, because a straight line has its
    // extremes at its ends.
    out.SetToPoint(Start);
    out.ExpandToInclude(EndPoint());
}

void C2DLine::ProjectOnVector(const C2DVector& v, CProjectionRange& range) const {
    range.SetTo(Start.ProjectionOnVector(v));
    range.Include(EndPoint().ProjectionOnVector(v));
}

void C2DLine::ProjectOnLine(const C2DLine& line, CProjectionRange& range) const {
    range.SetTo(Start.ProjectionOnLine(line));
    range.Include(EndPoint().ProjectionOnLine(line));
}

void C2DLine::Reverse() {
    // Start takes the old end while Vector still points there; turning Vector first would give a
    // wrong start.
    Start = EndPoint();
    Vector.Reverse();
}

// Cuts the line into one piece more than there are points, running from Start to the end. Points
// (7,0) and (3,0) on (0,0) to (10,0) give pieces 0 to 3, 3 to 7 and 7 to 10. The points are taken
// to lie on the line without a check, and a repeated point gives a piece of zero length.
void C2DLine::SplitAtPoints(const C2DPointSet& points, C2DLineBaseSet& out) const {
    if (points.Count() == 0) {
        out.Add(new C2DLine(*this));
        return;
    }
    C2DPointSet sorted;
    // Sorting is done on a copy, so the caller's set keeps its order.
    sorted.DeepCopyFrom(points);
    if (sorted.Count() >= 2) sorted.SortByDistanceFrom(Start);
    C2DPoint from = Start;
    for (std::size_t k = 0; k < sorted.Count(); ++k) {
        const C2DPoint& to = *sorted.GetPointAt(k);
        out.Add(new C2DLine(from, to));
        from = to;
    }
    out.Add(new C2DLine(from, EndPoint()));
}
