/*
 * Measures the region between an arc and its chord, taking both from the one stored arc. Distance
 * first tests containment and otherwise compares the two boundary parts; projections merge the
 * ranges of the same two parts.
 */
#include "C2DSegment.h"

#include <cmath>
#include <numbers>

bool C2DSegment::Contains(const C2DPoint& p) const noexcept {
    return p.Distance(Arc.CircleCentre()) <= Arc.Radius && Arc.OnArcSide(p);
}

double C2DSegment::Area() const noexcept {
    const double theta = Arc.ArcAngle();
    const double r2 = Arc.Radius * Arc.Radius;
    // Theta is taken as the minor arc's angle even for a major arc, whose area is the rest of the
    // disc. For radius 2 and theta π/2 the minor area is about 1.14 and the major about 11.42,
    // together 4π.
    const double minor = (theta - std::sin(theta)) / 2;
    return Arc.IsMajor() ? r2 * (std::numbers::pi - minor) : r2 * minor;
}

double C2DSegment::Distance(const C2DPoint& p) const {
    if (Contains(p)) return 0;
    const double arc = Arc.Distance(p);
    const double chord = Arc.Line.Distance(p);
    return chord < arc ? chord : arc;
}

void C2DSegment::ProjectOnVector(const C2DVector& v, CProjectionRange& range) const {
    Arc.ProjectOnVector(v, range);
    // A separate range keeps the arc's result intact while the chord is projected.
    CProjectionRange chord;
    Arc.Line.ProjectOnVector(v, chord);
    range.Include(chord);
}

void C2DSegment::ProjectOnLine(const C2DLine& line, CProjectionRange& range) const {
    Arc.ProjectOnLine(line, range);
    CProjectionRange chord;
    Arc.Line.ProjectOnLine(line, chord);
    range.Include(chord);
}
