/*
 * Measures an open chain of points by its straight pieces and projects it by its vertices. Pieces
 * are built from neighbouring points during each distance query, so edits to the points take
 * effect at once. A chain without points has distance 0 and leaves a projection range untouched.
 */
#include "C2DRoute.h"

#include "C2DLine.h"

double C2DRoute::Distance(const C2DPoint& p) const {
    const std::size_t n = Points.Count();
    if (n == 0) return 0;
    if (n == 1) return Points.GetPointAt(0)->Distance(p);
    double best = 0;
    // With n points there are n - 1 pieces; the last point is not joined to the first.
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const C2DLine piece(*Points.GetPointAt(k), *Points.GetPointAt(k + 1));
        const double d = piece.DistanceAndNearest(p, nullptr);
        // The first piece sets the starting value, as the initial 0 would beat every positive
        // distance.
        if (k == 0 || d < best) best = d;
    }
    return best;
}

void C2DRoute::ProjectOnVector(const C2DVector& v, CProjectionRange& range) const {
    const std::size_t n = Points.Count();
    if (n == 0) return;
    range.SetTo(Points.GetPointAt(0)->ProjectionOnVector(v));
    for (std::size_t k = 1; k < n; ++k) range.Include(Points.GetPointAt(k)->ProjectionOnVector(v));
}

void C2DRoute::ProjectOnLine(const C2DLine& line, CProjectionRange& range) const {
    const std::size_t n = Points.Count();
    // The caller's range keeps its earlier values here, so it should be initialised before the
    // call.
    if (n == 0) return;
    range.SetTo(Points.GetPointAt(0)->ProjectionOnLine(line));
    for (std::size_t k = 1; k < n; ++k) range.Include(Points.GetPointAt(k)->ProjectionOnLine(line));
}
