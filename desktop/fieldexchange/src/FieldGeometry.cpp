/*
 * Computes radius, lengths, angles and directions of arcs and straight lines from plane points,
 * with angles in radians measured from the second axis towards the first.
 */
#include "fieldexchange/FieldGeometry.h"

#include <cmath>
#include <numbers>

namespace qvx {

namespace {

// The angle of a vector from the second axis towards the first.
double AngleOf(double d1, double d2) { return std::atan2(d1, d2); }

}  // namespace

// Gives nothing when the radius is zero or not a number, or when the chord is longer than the
// diameter beyond rounding.
std::optional<RCurveGeometry> CurveGeometry(RPlanePoint s, RPlanePoint c, RPlanePoint e, bool ccw) {
    RCurveGeometry g;
    g.Radius = std::hypot(c.P1 - s.P1, c.P2 - s.P2);
    g.Chord = std::hypot(e.P1 - s.P1, e.P2 - s.P2);
    if (!(g.Radius > 0) || g.Chord > 2 * g.Radius * (1 + 1e-12)) return std::nullopt;
    const double a = AngleOf(s.P1 - c.P1, s.P2 - c.P2);
    const double b = AngleOf(e.P1 - c.P1, e.P2 - c.P2);
    // The loops bring delta into the range above 0 up to 2π, so equal start and end points mean a
    // full circle.
    double delta = ccw ? b - a : a - b;
    while (delta <= 0) delta += 2 * std::numbers::pi;
    while (delta > 2 * std::numbers::pi) delta -= 2 * std::numbers::pi;
    g.Delta = delta;
    g.Length = g.Radius * delta;
    const double half = std::tan(delta / 2);
    // Near a half circle the tangent length grows without bound, so Tangent keeps its default.
    if (std::fabs(std::cos(delta / 2)) > 1e-12) g.Tangent = g.Radius * std::fabs(half);
    const double theta = AngleOf(e.P1 - s.P1, e.P2 - s.P2);
    const double rho = AngleOf(s.P1 - e.P1, s.P2 - e.P2);
    if (ccw) {
        g.DirectionStart = theta - delta / 2;
        g.DirectionEnd = std::numbers::pi - rho - delta / 2;
    } else {
        g.DirectionEnd = theta + 2 * std::numbers::pi - delta / 2;
        g.DirectionStart = 2 * std::numbers::pi - (std::numbers::pi - rho - delta / 2);
    }
    return g;
}

RLineGeometry LineGeometry(RPlanePoint s, RPlanePoint e) {
    RLineGeometry g;
    g.Length = std::hypot(e.P1 - s.P1, e.P2 - s.P2);
    g.Direction = AngleOf(e.P1 - s.P1, e.P2 - s.P2) + 2 * std::numbers::pi;
    return g;
}

}  // namespace qvx
