/*
 * Moves, measures and projects an axis-aligned box held as two opposite corners. Translation,
 * scaling and snapping act on each corner, while rotation and line reflection move only the centre
 * and keep the size. The code relies on left not exceeding right and bottom not exceeding top; Set
 * stores its arguments without sorting them.
 */
#include "C2DRect.h"

#include <cmath>
#include <utility>

#include "C2DLine.h"

void C2DRect::Set(double left, double top, double right, double bottom) noexcept {
    TopLeft.x = left;
    TopLeft.y = top;
    BottomRight.x = right;
    BottomRight.y = bottom;
}

void C2DRect::SetToPoint(const C2DPoint& p) noexcept {
    TopLeft = p;
    BottomRight = p;
}

void C2DRect::Translate(const C2DVector& v) {
    TopLeft.Translate(v);
    BottomRight.Translate(v);
}

void C2DRect::RotateClockwise(double angle, const C2DPoint& origin) {
    // The rectangle stays axis-aligned: only its centre moves.
    const double w = Width() / 2, h = Height() / 2;
    C2DPoint c = Centre();
    // With left 0, top 2, right 4, bottom 0, a quarter turn about (0, 0) takes the centre from (2,
    // 1) to (1, -2), so the result is left -1, top -1, right 3, bottom -3.
    c.RotateClockwise(angle, origin);
    Set(c.x - w, c.y + h, c.x + w, c.y - h);
}

void C2DRect::Scale(double factor, const C2DPoint& origin) {
    TopLeft.Scale(factor, origin);
    BottomRight.Scale(factor, origin);
}

void C2DRect::ReflectInLine(const C2DLine& line) {
    const C2DPoint c = Centre();
    C2DPoint image = c;
    image.ReflectInLine(line);
    // The shift keeps width and height, so under a slanted mirror the result is not the bounding
    // box of the mirrored corners.
    Translate(image - c);
}

void C2DRect::ReflectInPoint(const C2DPoint& centre) {
    TopLeft.ReflectInPoint(centre);
    BottomRight.ReflectInPoint(centre);
    // The reflection puts the old top-left at the bottom right, so the coordinates are exchanged
    // to restore the corner order: (1, 4) and (3, 2) reflected in (0, 0) give (-1, -4) and (-3,
    // -2), stored as (-3, -2) and (-1, -4).
    std::swap(TopLeft.x, BottomRight.x);
    std::swap(TopLeft.y, BottomRight.y);
}

double C2DRect::Distance(const C2DPoint& p) const {
    const bool rightOf = Right() < p.x, leftOf = p.x < Left();
    const bool above = Top() < p.y, below = p.y < Bottom();
    // Diagonally outside, the nearest point is a corner: for right 4 and top 2, the point (7, 6)
    // is 5 away. The comparisons are strict, so a point on an edge gets 0.
    if (rightOf) {
        if (above) return p.Distance(C2DPoint(Right(), Top()));
        if (below) return p.Distance(C2DPoint(Right(), Bottom()));
        return p.x - Right();
    }
    if (leftOf) {
        if (above) return p.Distance(C2DPoint(Left(), Top()));
        if (below) return p.Distance(C2DPoint(Left(), Bottom()));
        return Left() - p.x;
    }
    if (above) return p.y - Top();
    if (below) return Bottom() - p.y;
    // Every comparison fails for a NaN coordinate: say so rather than inside.
    if (std::isnan(p.x + p.y + Left() + Top() + Right() + Bottom())) return std::nan("");
    return 0;
}

void C2DRect::BoundingRect(C2DRect& out) const { out = *this; }

void C2DRect::ProjectOnVector(const C2DVector& v, CProjectionRange& range) const {
    range.SetTo(TopLeft.ProjectionOnVector(v));
    range.Include(BottomRight.ProjectionOnVector(v));
    // The other two corners are needed for slanted directions: along (1, 1) the stored corners of
    // a unit square project to the same value, and these two give the ends.
    range.Include(C2DPoint(Right(), Top()).ProjectionOnVector(v));
    range.Include(C2DPoint(Left(), Bottom()).ProjectionOnVector(v));
}

void C2DRect::ProjectOnLine(const C2DLine& line, CProjectionRange& range) const {
    range.SetTo(TopLeft.ProjectionOnLine(line));
    range.Include(BottomRight.ProjectionOnLine(line));
    range.Include(C2DPoint(Right(), Top()).ProjectionOnLine(line));
    range.Include(C2DPoint(Left(), Bottom()).ProjectionOnLine(line));
}

void C2DRect::SnapToGrid() {
    TopLeft.SnapToGrid();
    BottomRight.SnapToGrid();
}
