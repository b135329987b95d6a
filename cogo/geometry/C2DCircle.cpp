/*
 * Answers distance, projection and crossing questions for a circle held as Centre and Radius.
 * Projections reduce the circle to the diameter parallel to the given direction. Crossings are
 * solved in closed form, and the points found are appended to the caller's set. DistanceToLine
 * builds on all of these: it projects the circle to deal with lines that end short of it, then
 * looks for crossings, then treats a line inside, and last drops a perpendicular from the centre.
 */
#include "C2DCircle.h"

#include <cmath>

#include "C2DRect.h"

double C2DCircle::DistanceAndNearest(const C2DPoint& p, C2DPoint* nearest) const {
    if (nearest) {
        // At the centre there is no direction to stretch to Radius, and all points of the circle
        // are equally near, so the one towards positive x is taken.
        if (p.x == Centre.x && p.y == Centre.y) {
            *nearest = C2DPoint(Centre.x + Radius, Centre.y);
        } else {
            C2DVector v = p - Centre;
            v.SetLength(Radius);
            *nearest = C2DPoint(Centre, v);
        }
    }
    // Measured after nearest is written, so p must not refer to the same object as nearest.
    return Distance(p);
}

void C2DCircle::Scale(double factor, const C2DPoint& origin) {
    Centre.Scale(factor, origin);
    // The radius stays a length under a negative factor (a half turn).
    Radius = std::fabs(factor) * Radius;
}

void C2DCircle::BoundingRect(C2DRect& out) const {
    // The order is left, top, right, bottom with y upwards: centre (2, 3) and radius 1 give 1, 4,
    // 3, 2.
    out.Set(Centre.x - Radius, Centre.y + Radius, Centre.x + Radius, Centre.y - Radius);
}

// The direction is taken by value, so making it a unit vector leaves the caller's alone. Centre
// (1, 1), radius 2 and direction (3, 0) give the line from (-1, 1) to (3, 1).
C2DLine C2DCircle::Diameter(C2DVector direction) const noexcept {
    direction.MakeUnit();
    const C2DVector half = direction.Scaled(Radius);
    return C2DLine(C2DPoint(Centre.x - half.i, Centre.y - half.j), C2DPoint(Centre, half));
}

// The extremes of a circle along v lie at the ends of the diameter parallel to v, so projecting
// that one segment covers the whole circle.
void C2DCircle::ProjectOnVector(const C2DVector& v, CProjectionRange& range) const { Diameter(v).ProjectOnVector(v, range); }

void C2DCircle::ProjectOnLine(const C2DLine& line, CProjectionRange& range) const {
    Diameter(line.Vector).ProjectOnLine(line, range);
}

void C2DCircle::SnapToGrid() {
    Centre.SnapToGrid();
    // A radius under half a grid step, such as 0.00004, becomes 0.
    Radius = C2DGrid::Snap(Radius);
}

bool C2DCircle::CrossesLine(const C2DLine& line, C2DPointSet* points) const {
    const C2DPoint& s = line.Start;
    const C2DVector& d = line.Vector;
    const C2DPoint& c = Centre;
    // Points on the line are s + t·d with t from 0 to 1; putting them into the circle's equation
    // gives a·t² + b·t + cc = 0. For s (-2, 0), d (4, 0) and a unit circle at the origin, a is 16,
    // b is -16 and cc is 3, so t is 0.25 and 0.75.
    const double a = d.Dot(d);
    const double b = 2 * ((s - c).Dot(d));
    // Formed term by term as stored results were computed, so that tangency
    // (a zero discriminant) is recognised in the same cases.
    const double cc = c.x * c.x + c.y * c.y + s.x * s.x + s.y * s.y - 2 * (s.y * c.y + s.x * c.x) - Radius * Radius;
    // The parameter of the infinite line's point nearest the centre, limited to the segment's ends
    // below.
    const double w = -b / (2 * a);
    C2DPoint closest;
    if (w < 0)
        closest = s;
    else if (w > 1)
        closest = line.EndPoint();
    else
        closest = line.PointAt(w);
    if (closest.Distance(c) > Radius) return false;
    if (!points) return true;
    const double disc = b * b - 4 * a * cc;
    if (disc < 0) return false;
    if (disc == 0) {
        // No range test is needed: with w outside 0 to 1, the nearer end would lie beyond Radius
        // and have been rejected above.
        points->AddCopy(line.PointAt(w));
        return true;
    }
    const double root = std::sqrt(disc);
    bool added = false;
    // The smaller root comes first, so points are added in order from the line's start.
    for (const double t : {(-b - root) / (2 * a), (root - b) / (2 * a)}) {
        if (0 <= t && t <= 1) {
            points->AddCopy(line.PointAt(t));
            added = true;
        }
    }
    return added;
}

bool C2DCircle::CrossesCircle(const C2DCircle& other, C2DPointSet* points) const {
    const double d = Centre.Distance(other.Centre);
    const double r1 = Radius, r2 = other.Radius;
    // Circles with one centre report no crossing, even when equal; this also keeps d2 from being a
    // zero divisor.
    if (d == 0) return false;
    if (d == r1 + r2) {
        if (points) {
            C2DVector v = other.Centre - Centre;
            v.SetLength(r1);
            points->AddCopy(C2DPoint(Centre, v));
        }
        return true;
    }
    // Too far apart, or one inside the other. Past this test the factors under the root are not
    // negative.
    if (r1 + r2 < d || d < std::fabs(r1 - r2)) return false;
    // Four times the area of the triangle with sides d, r1 and r2, so k / (2d) is half the common
    // chord. Radii 5 and 5 with centres (0, 0) and (6, 0) give k = 48, half chord 4, and the
    // points (3, 4) and (3, -4).
    const double k = std::sqrt((d + r1 - r2) * (r2 + d + r1) * (r2 + d - r1) * (r2 + r1 - d));
    const double e = r1 * r1 - r2 * r2;
    const double x1 = Centre.x, y1 = Centre.y, x2 = other.Centre.x, y2 = other.Centre.y;
    const double dx = x1 - x2, dy = y1 - y2, d2 = d * d;
    // Where the common chord meets the line of centres: the midpoint, shifted towards the smaller
    // circle.
    const double x0 = (x1 + x2) / 2 - e * dx / (2 * d2);
    const double y0 = (y1 + y2) / 2 - e * dy / (2 * d2);
    const double ox = (k / 2) * dy / d2, oy = (k / 2) * dx / d2;
    if (points) {
        points->AddCopy(C2DPoint(x0 + ox, y0 - oy));
        points->AddCopy(C2DPoint(x0 - ox, y0 + oy));
    }
    return true;
}

double C2DCircle::DistanceToLine(const C2DLine& line, C2DPoint* onCircle, C2DPoint* onLine) const {
    CProjectionRange range;
    ProjectOnLine(line, range);
    const C2DPoint s = line.Start, e = line.EndPoint();
    const double length = line.Length();
    // Positions run along the line from its start, so a negative maximum puts the whole circle
    // behind the start, which is then the nearest point.
    if (range.Max < 0) {
        if (onLine) *onLine = s;
        return DistanceAndNearest(s, onCircle);
    }
    if (length < range.Min) {
        if (onLine) *onLine = e;
        return DistanceAndNearest(e, onCircle);
    }
    C2DPointSet crossing;
    if (CrossesLine(line, &crossing)) {
        if (onCircle) *onCircle = *crossing.GetPointAt(0);
        if (onLine) *onLine = *crossing.GetPointAt(0);
        return 0;
    }
    if (Contains(s)) {
        // No crossing and the start inside: the whole line is inside, and the end
        // nearer the circle (the start on a tie) gives the nearest approach.
        const double ds = Distance(s), de = Distance(e);
        const C2DPoint& end = de > ds ? e : s;
        if (onLine) *onLine = end;
        return DistanceAndNearest(end, onCircle);
    }
    // The range is the centre's position plus and minus Radius, so its middle is the foot of the
    // perpendicular: 3 to 7 gives 5. Beyond either end, that end is used.
    const double t = (range.Min + range.Max) / 2;
    C2DPoint p;
    if (t <= 0)
        p = s;
    else if (t >= length)
        p = e;
    else
        p = C2DPoint(s, line.Vector.Scaled(t / length));
    if (onLine) *onLine = p;
    return DistanceAndNearest(p, onCircle);
}
