// A circular arc over a chord: Radius, whether the circle's centre and the
// arc lie on the right of the chord (the major arc when both agree). Valid
// while the chord is no longer than 2·Radius; arcs that meet only at a shared
// end do not cross. Pooled.
#pragma once

#include "C2DLine.h"

class C2DArc : public C2DLineBase {
    C2D_POOLED(C2DArc)

public:
    double Radius = 0;
    bool CentreOnRight = false;
    bool ArcOnRight = false;
    C2DLine Line;

    C2DArc(const C2DLine& chord, double radius, bool centreOnRight, bool arcOnRight) noexcept
        : C2DLineBase(k2DArc), Radius(radius), CentreOnRight(centreOnRight), ArcOnRight(arcOnRight), Line(chord) {}
    C2DArc(const C2DArc& a) noexcept
        : C2DLineBase(k2DArc), Radius(a.Radius), CentreOnRight(a.CentreOnRight), ArcOnRight(a.ArcOnRight), Line(a.Line) {}
    C2DArc& operator=(const C2DArc& a) noexcept {
        Radius = a.Radius;
        CentreOnRight = a.CentreOnRight;
        ArcOnRight = a.ArcOnRight;
        Line = a.Line;
        return *this;
    }

    // (0, 0) for an invalid arc.
    C2DPoint CircleCentre() const noexcept;
    bool IsValid() const noexcept { return Line.Vector.Length() <= 2 * Radius; }
    bool IsMajor() const noexcept { return CentreOnRight == ArcOnRight; }
    // Central angle of the minor arc over the chord; 0 for an invalid arc.
    double ArcAngle() const noexcept;
    // Whether p lies on the side of the chord that the arc bulges to.
    bool OnArcSide(const C2DPoint& p) const noexcept { return Line.IsOnRight(p) == ArcOnRight; }
    bool CrossesLine(const C2DLine& line, C2DPointSet* points) const;
    bool CrossesArc(const C2DArc& other, C2DPointSet* points) const;
    double DistanceToLine(const C2DLine& line, C2DPoint* onArc, C2DPoint* onLine) const;
    double DistanceToArc(const C2DArc& other, C2DPoint* onThis, C2DPoint* onOther) const;

    void Translate(const C2DVector& v) override { Line.Translate(v); }
    void RotateClockwise(double angle, const C2DPoint& origin) override { Line.RotateClockwise(angle, origin); }
    void Scale(double factor, const C2DPoint& origin) override;
    void ReflectInLine(const C2DLine& line) override;
    void ReflectInPoint(const C2DPoint& centre) override { Line.ReflectInPoint(centre); }
    double Distance(const C2DPoint& p) const override { return DistanceAndNearest(p, nullptr); }
    void BoundingRect(C2DRect& out) const override;
    void ProjectOnVector(const C2DVector& v, CProjectionRange& range) const override;
    void ProjectOnLine(const C2DLine& line, CProjectionRange& range) const override;
    void SnapToGrid() override;

    bool Crosses(const C2DLineBase& other, C2DPointSet* points) const override;
    double DistanceToLineBase(const C2DLineBase& other, C2DPoint* onThis, C2DPoint* onOther) const override;
    double DistanceAndNearest(const C2DPoint& p, C2DPoint* nearest) const override;
    C2DPoint StartPoint() const override { return Line.Start; }
    C2DPoint EndPoint() const override { return Line.EndPoint(); }
    double Length() const override;
    void Reverse() override;
    void SplitAtPoints(const C2DPointSet& points, C2DLineBaseSet& out) const override;
    void ApplyTransform(C2DTransformation& t) override { Line.ApplyTransform(t); }
    void ApplyInverseTransform(C2DTransformation& t) override { Line.ApplyInverseTransform(t); }

private:
    // Moves the points of found that lie on this arc (and on also, when
    // given), minus those equal to an excluded end, into points.
    bool KeepOnArcs(C2DPointSet& found, const C2DArc* also, C2DPointSet* points) const;
    void ProjectRotated(const C2DPoint& origin, double bearing, double offset, CProjectionRange& range) const;
};
