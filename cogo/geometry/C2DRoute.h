// An open polyline through its points, with the distance to its pieces.
// Pooled.
#pragma once

#include "C2DBaseSet.h"

// Keeps a polyline purely as its ordered point set and forwards transformations, snapping and
// bounds to that set. The joining pieces are not stored, so they follow the points without any
// rebuild step. Distance and projection walk the points in order.
class C2DRoute : public C2DBase {
    C2D_POOLED(C2DRoute)

public:
    C2DPointSet Points;

    C2DRoute() noexcept : C2DBase(k2DRoute) {}
    // Copying is disabled, so pass routes by reference.
    C2DRoute(const C2DRoute&) = delete;
    C2DRoute& operator=(const C2DRoute&) = delete;

    void Translate(const C2DVector& v) override { Points.Translate(v); }
    void RotateClockwise(double angle, const C2DPoint& origin) override { Points.RotateClockwise(angle, origin); }
    void Scale(double factor, const C2DPoint& origin) override { Points.Scale(factor, origin); }
    void ReflectInLine(const C2DLine& line) override { Points.ReflectInLine(line); }
    void ReflectInPoint(const C2DPoint& centre) override { Points.ReflectInPoint(centre); }
    double Distance(const C2DPoint& p) const override;
    // Straight pieces never leave the box of their end points, so bounding the points bounds the
    // route.
    void BoundingRect(C2DRect& out) const override { Points.BoundingRect(out); }
    void ProjectOnVector(const C2DVector& v, CProjectionRange& range) const override;
    void ProjectOnLine(const C2DLine& line, CProjectionRange& range) const override;
    void SnapToGrid() override { Points.SnapToGrid(); }
};
