// A triangle P1, P2, P3 with edges P1→P2, P2→P3, P3→P1: signed area
// (positive anticlockwise) and signed distance (negative inside). A triangle
// with collinear vertices measures the distance to its longest edge. Pooled.
#pragma once

#include "C2DPoint.h"

class C2DTriangle : public C2DBase {
    C2D_POOLED(C2DTriangle)

public:
    C2DPoint P1, P2, P3;

    C2DTriangle() noexcept : C2DBase(k2DTriangle) {}
    C2DTriangle(const C2DPoint& p1, const C2DPoint& p2, const C2DPoint& p3) noexcept
        : C2DBase(k2DTriangle), P1(p1), P2(p2), P3(p3) {}
    C2DTriangle(const C2DTriangle& t) noexcept : C2DBase(k2DTriangle), P1(t.P1), P2(t.P2), P3(t.P3) {}
    C2DTriangle& operator=(const C2DTriangle& t) noexcept {
        P1 = t.P1;
        P2 = t.P2;
        P3 = t.P3;
        return *this;
    }

    double Area() const noexcept { return Area(P1, P2, P3); }
    static double Area(const C2DPoint& a, const C2DPoint& b, const C2DPoint& c) noexcept;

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
    template <class Op>
    void ForEachVertex(Op op);
};
