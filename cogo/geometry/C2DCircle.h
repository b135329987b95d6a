// A full circle: signed distances are negative inside; the circle itself is
// not contained. Crossings with lines and circles, and the distance to a
// line. Pooled.
#pragma once

#include "C2DLine.h"

class C2DCircle : public C2DBase {
    C2D_POOLED(C2DCircle)

public:
    C2DPoint Centre;
    double Radius = 0;

    C2DCircle(const C2DPoint& centre, double radius) noexcept : C2DBase(k2DCircle), Centre(centre), Radius(radius) {}
    C2DCircle(const C2DCircle& c) noexcept : C2DBase(k2DCircle), Centre(c.Centre), Radius(c.Radius) {}
    C2DCircle& operator=(const C2DCircle& c) noexcept {
        Centre = c.Centre;
        Radius = c.Radius;
        return *this;
    }

    double GetRadius() const noexcept { return Radius; }
    bool Contains(const C2DPoint& p) const noexcept { return p.Distance(Centre) < Radius; }
    // Signed; the nearest point of the centre itself is Centre + (Radius, 0).
    double DistanceAndNearest(const C2DPoint& p, C2DPoint* nearest) const;
    bool CrossesLine(const C2DLine& line, C2DPointSet* points) const;
    // Concentric circles never cross; circles touching from inside give the
    // same point twice.
    bool CrossesCircle(const C2DCircle& other, C2DPointSet* points) const;
    // Signed: negative when the nearest approach lies inside the circle.
    double DistanceToLine(const C2DLine& line, C2DPoint* onCircle, C2DPoint* onLine) const;

    void Translate(const C2DVector& v) override { Centre.Translate(v); }
    void RotateClockwise(double angle, const C2DPoint& origin) override { Centre.RotateClockwise(angle, origin); }
    void Scale(double factor, const C2DPoint& origin) override;
    void ReflectInLine(const C2DLine& line) override { Centre.ReflectInLine(line); }
    void ReflectInPoint(const C2DPoint& centre) override { Centre.ReflectInPoint(centre); }
    double Distance(const C2DPoint& p) const override { return p.Distance(Centre) - Radius; }
    void BoundingRect(C2DRect& out) const override;
    void ProjectOnVector(const C2DVector& v, CProjectionRange& range) const override;
    void ProjectOnLine(const C2DLine& line, CProjectionRange& range) const override;
    void SnapToGrid() override;

private:
    // The diameter along direction, as a line.
    C2DLine Diameter(C2DVector direction) const noexcept;
};
