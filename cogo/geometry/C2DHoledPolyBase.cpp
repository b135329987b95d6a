/*
 * Moves and measures a polygon with holes by handing the work to its rim and holes, which are
 * polygons in their own right. Operations that change the shape go through ForEachPart, which
 * visits the rim first and then the holes in index order. The distance query merges the signed
 * distances of the parts into one, while the projections ask the rim alone.
 */
#include "C2DHoledPolyBase.h"

#include <cmath>

void C2DHoledPolyBase::Clear() noexcept {
    Rim.reset();
    Holes.DeleteAll();
}

// A missing rim is skipped and the holes are still visited, so a caller that must not touch holes
// without a rim has to test Rim itself, as RotateClockwise does.
template <class Op>
void C2DHoledPolyBase::ForEachPart(Op op) {
    if (Rim) op(*Rim);
    for (std::size_t k = 0; k < Holes.Count(); ++k) op(*Holes.GetPolyAt(k));
}

// The arguments are copied first: they may belong to a part.
void C2DHoledPolyBase::Translate(const C2DVector& v) {
    const C2DVector shift = v;
    ForEachPart([&](C2DPolyBase& p) { p.Translate(shift); });
}

void C2DHoledPolyBase::RotateClockwise(double angle, const C2DPoint& origin) {
    if (!Rim) return;
    const C2DPoint o = origin;
    ForEachPart([&](C2DPolyBase& p) { p.RotateClockwise(angle, o); });
}

void C2DHoledPolyBase::Scale(double factor, const C2DPoint& origin) {
    const C2DPoint o = origin;
    ForEachPart([&](C2DPolyBase& p) { p.Scale(factor, o); });
}

void C2DHoledPolyBase::ReflectInLine(const C2DLine& line) {
    const C2DLine mirror = line;
    ForEachPart([&](C2DPolyBase& p) { p.ReflectInLine(mirror); });
}

void C2DHoledPolyBase::ReflectInPoint(const C2DPoint& centre) {
    const C2DPoint c = centre;
    ForEachPart([&](C2DPolyBase& p) { p.ReflectInPoint(c); });
}

void C2DHoledPolyBase::SnapToGrid() {
    ForEachPart([](C2DPolyBase& p) { p.SnapToGrid(); });
}

void C2DHoledPolyBase::ApplyTransform(C2DTransformation& t) {
    ForEachPart([&](C2DPolyBase& p) { p.ApplyTransform(t); });
}

void C2DHoledPolyBase::ApplyInverseTransform(C2DTransformation& t) {
    ForEachPart([&](C2DPolyBase& p) { p.ApplyInverseTransform(t); });
}

double C2DHoledPolyBase::Distance(const C2DPoint& p) const {
    // Without a rim the answer is 0, whatever holes there are.
    if (!Rim) return 0;
    const double d = Rim->Distance(p);
    double m = std::fabs(d);
    // The rim's sign decides first, and a hole that contains p overrules it; the size is the least
    // distance to any boundary. With the rim at -5 and a hole at 2 the result is -2; with the hole
    // at -1 it is 1.
    bool inside = d < 0;
    for (std::size_t k = 0; k < Holes.Count(); ++k) {
        const double e = Holes.GetPolyAt(k)->Distance(p);
        if (e < 0) inside = false;
        if (std::fabs(e) < m) m = std::fabs(e);
    }
    return inside ? -m : m;
}

void C2DHoledPolyBase::BoundingRect(C2DRect& out) const {
    if (!Rim) {
        out.Clear();
        return;
    }
    // This reads the rectangles stored in the parts, so they must be current. A hole reaching
    // beyond the rim widens the result.
    out = Rim->BoundingRectangle;
    for (std::size_t k = 0; k < Holes.Count(); ++k) out.ExpandToInclude(Holes.GetPolyAt(k)->BoundingRectangle);
}

// Without a rim the range is left as the caller passed it.
void C2DHoledPolyBase::ProjectOnVector(const C2DVector& v, CProjectionRange& range) const {
    if (Rim) Rim->ProjectOnVector(v, range);
}

void C2DHoledPolyBase::ProjectOnLine(const C2DLine& line, CProjectionRange& range) const {
    if (Rim) Rim->ProjectOnLine(line, range);
}
