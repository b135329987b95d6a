/*
 * Supplies the point arithmetic that lines build on: comparison, projection, moves and
 * reflections. Projections are signed distances along a direction, measured from the coordinate
 * origin for a vector and from the line's start for a line. Reflection in a line finds the foot of
 * the perpendicular and then reuses reflection in a point.
 */
#include "C2DPoint.h"

#include <cmath>
#include <numbers>

#include "C2DLine.h"
#include "C2DRect.h"

namespace {

bool AgreesRelative(double a, double b) noexcept {
    // The tolerance grows with a: for a = 1000, b may differ by just under 1e-7.
    if (a != 0) return std::fabs((b - a) / a) < 1e-10;
    return b == 0;
}

}  // namespace

bool C2DPoint::IsEqual(const C2DPoint& q) const noexcept { return AgreesRelative(x, q.x) && AgreesRelative(y, q.y); }

// v needs a length other than zero, since the result is divided by it.
double C2DPoint::ProjectionOnVector(const C2DVector& v) const noexcept { return (x * v.i + y * v.j) / v.Length(); }

double C2DPoint::ProjectionOnLine(const C2DLine& line) const noexcept {
    return (*this - line.Start).Dot(line.Vector) / line.Vector.Length();
}

bool C2DPoint::ProjectsOnLine(const C2DLine& line, C2DPoint* foot) const noexcept {
    const double t = (*this - line.Start).Dot(line.Vector);
    if (t < 0) return false;
    const double len = line.Vector.Length();
    // u is the distance along the line, compared with its length. For (0,0) to (10,0) and the
    // point (4,3), t is 40, u is 4 and the foot is (4,0).
    const double u = t / len;
    if (len < u) return false;
    if (foot) *foot = C2DPoint(line.Start, line.Vector.Scaled(u / len));
    return true;
}

void C2DPoint::Translate(const C2DVector& v) {
    x += v.i;
    y += v.j;
}

void C2DPoint::RotateClockwise(double angle, const C2DPoint& origin) {
    // The formula below turns anticlockwise with y upwards, so the angle is taken from a full
    // turn. A quarter turn takes (1,0) about (0,0) to (0,-1).
    const double theta = 2 * std::numbers::pi - angle;
    const double c = std::cos(theta), s = std::sin(theta);
    // Both offsets are taken before x is overwritten, because y needs the old one.
    const double dx = x - origin.x, dy = y - origin.y;
    x = origin.x + (c * dx - s * dy);
    y = origin.y + (s * dx + c * dy);
}

void C2DPoint::Scale(double factor, const C2DPoint& origin) {
    x = origin.x + factor * (x - origin.x);
    y = origin.y + factor * (y - origin.y);
}

void C2DPoint::ReflectInLine(const C2DLine& line) {
    const C2DVector& d = line.Vector;
    // t is not limited to 0..1, so the mirror acts as an endless line. With the mirror (0,0) to
    // (1,0), the point (5,2) has t = 5 and goes to (5,-2).
    const double t = (*this - line.Start).Dot(d) / d.Dot(d);
    ReflectInPoint(C2DPoint(line.Start, d.Scaled(t)));
}

void C2DPoint::ReflectInPoint(const C2DPoint& centre) {
    const C2DVector toCentre = centre - *this;
    x = centre.x + toCentre.i;
    y = centre.y + toCentre.j;
}

double C2DPoint::Distance(const C2DPoint& q) const {
    const double dx = x - q.x, dy = y - q.y;
    return std::sqrt(dx * dx + dy * dy);
}

void C2DPoint::BoundingRect(C2DRect& out) const {
    out.TopLeft = *this;
    out.BottomRight = *this;
}

void C2DPoint::ProjectOnVector(const C2DVector& v, CProjectionRange& range) const { range.SetTo(ProjectionOnVector(v)); }

void C2DPoint::ProjectOnLine(const C2DLine& line, CProjectionRange& range) const { range.SetTo(ProjectionOnLine(line)); }

void C2DPoint::SnapToGrid() {
    x = C2DGrid::Snap(x);
    y = C2DGrid::Snap(y);
}
