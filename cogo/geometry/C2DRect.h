// An axis-aligned rectangle: top is the larger y. Containment includes the
// edges; rectangles that only touch do not overlap. Pooled.
#pragma once

#include "C2DPoint.h"

// Holds a box as its top-left and bottom-right corners and derives sides, size and centre from
// them on demand, so there is nothing cached to refresh after a corner is edited. To bound a set
// of points, seed the box with SetToPoint and then call ExpandToInclude for the rest. Containment,
// overlap and expansion all assume left ≤ right and bottom ≤ top, which no method checks.
class C2DRect : public C2DBase {
    // Only rectangles made with new come from the pool; those held as members or locals do not
    // touch it.
    C2D_POOLED(C2DRect)

public:
    C2DPoint TopLeft;
    C2DPoint BottomRight;

    C2DRect() noexcept : C2DBase(k2DRect) {}
    C2DRect(double left, double top, double right, double bottom) noexcept
        : C2DBase(k2DRect), TopLeft(left, top), BottomRight(right, bottom) {}
    C2DRect(const C2DRect& r) noexcept : C2DBase(k2DRect), TopLeft(r.TopLeft), BottomRight(r.BottomRight) {}
    // Only the corners are assigned; the base part of the target is left as it is.
    C2DRect& operator=(const C2DRect& r) noexcept {
        TopLeft = r.TopLeft;
        BottomRight = r.BottomRight;
        return *this;
    }

    double Left() const noexcept { return TopLeft.x; }
    double Top() const noexcept { return TopLeft.y; }
    double Right() const noexcept { return BottomRight.x; }
    double Bottom() const noexcept { return BottomRight.y; }

    void Set(double left, double top, double right, double bottom) noexcept;
    void SetToPoint(const C2DPoint& p) noexcept;
    // This leaves the single point (0, 0), not an empty box: expanding it afterwards keeps the
    // origin inside. Use SetToPoint to start a bound.
    void Clear() noexcept { Set(0, 0, 0, 0); }
    double Width() const noexcept { return Right() - Left(); }
    double Height() const noexcept { return Top() - Bottom(); }
    C2DPoint Centre() const noexcept { return C2DPoint::MidPoint(TopLeft, BottomRight); }
    bool Contains(const C2DPoint& p) const noexcept { return Left() <= p.x && p.x <= Right() && Bottom() <= p.y && p.y <= Top(); }
    // Boxes spanning x from 0 to 2 and from 2 to 4 fail on the shared edge. A box of zero width,
    // such as that of a vertical edge, still overlaps a box that has it strictly between its
    // sides.
    bool Overlaps(const C2DRect& r) const noexcept {
        return !(r.Right() <= Left() || r.Left() >= Right()) && !(r.Top() <= Bottom() || r.Bottom() >= Top());
    }
    void ExpandToInclude(const C2DPoint& p) noexcept { ExpandToInclude(p.x, p.y); }
    // Two opposite corners are enough, since they carry all four side values.
    void ExpandToInclude(const C2DRect& r) noexcept {
        ExpandToInclude(r.Left(), r.Top());
        ExpandToInclude(r.Right(), r.Bottom());
    }

    void Translate(const C2DVector& v) override;
    void RotateClockwise(double angle, const C2DPoint& origin) override;
    void Scale(double factor, const C2DPoint& origin) override;
    void ReflectInLine(const C2DLine& line) override;
    void ReflectInPoint(const C2DPoint& centre) override;
    double Distance(const C2DPoint& p) const override;
    void BoundingRect(C2DRect& out) const override;
    void ProjectOnVector(const C2DVector& v, CProjectionRange& range) const override;
    void ProjectOnLine(const C2DLine& line, CProjectionRange& range) const override;
    void SnapToGrid() override;

private:
    void ExpandToInclude(double px, double py) noexcept {
        // At most one side per axis moves in a call, which is enough only while the corners are in
        // order; on a reversed box one side could stay wrong.
        if (BottomRight.x < px)
            BottomRight.x = px;
        else if (px < TopLeft.x)
            TopLeft.x = px;
        if (TopLeft.y < py)
            TopLeft.y = py;
        else if (py < BottomRight.y)
            BottomRight.y = py;
    }
};
