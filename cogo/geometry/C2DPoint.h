// A point of the plane-geometry family, with relative equality and the
// projections onto a direction or a line. Points live on the general heap.
#pragma once

#include "C2DBase.h"
#include "C2DVector.h"

class C2DPoint : public C2DBase {
public:
    double x = 0;
    double y = 0;

    C2DPoint() noexcept : C2DBase(k2DPoint) {}
    C2DPoint(double px, double py) noexcept : C2DBase(k2DPoint), x(px), y(py) {}
    C2DPoint(const C2DPoint& p) noexcept : C2DBase(k2DPoint), x(p.x), y(p.y) {}
    // P + v.
    C2DPoint(const C2DPoint& p, const C2DVector& v) noexcept : C2DBase(k2DPoint), x(p.x + v.i), y(p.y + v.j) {}
    C2DPoint& operator=(const C2DPoint& p) noexcept {
        x = p.x;
        y = p.y;
        return *this;
    }

    // The vector from b to this point.
    C2DVector operator-(const C2DPoint& b) const noexcept { return {x - b.x, y - b.y}; }

    static C2DPoint MidPoint(const C2DPoint& a, const C2DPoint& b) noexcept { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }
    // Each coordinate agrees within 1e-10 relative to this point's value; a
    // zero coordinate agrees only with zero. Not symmetric.
    bool IsEqual(const C2DPoint& q) const noexcept;
    double ProjectionOnVector(const C2DVector& v) const noexcept;
    double ProjectionOnLine(const C2DLine& line) const noexcept;
    // Whether the point projects onto the line between its ends (both count);
    // the foot is written when given.
    bool ProjectsOnLine(const C2DLine& line, C2DPoint* foot) const noexcept;

    void Translate(const C2DVector& v) override;
    void RotateClockwise(double angle, const C2DPoint& origin) override;
    void Scale(double factor, const C2DPoint& origin) override;
    void ReflectInLine(const C2DLine& line) override;
    void ReflectInPoint(const C2DPoint& centre) override;
    double Distance(const C2DPoint& q) const override;
    void BoundingRect(C2DRect& out) const override;
    void ProjectOnVector(const C2DVector& v, CProjectionRange& range) const override;
    void ProjectOnLine(const C2DLine& line, CProjectionRange& range) const override;
    void SnapToGrid() override;
};
