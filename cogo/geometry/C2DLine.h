// Edges of the plane-geometry family: the abstract edge C2DLineBase (lines
// and arcs) and the straight line C2DLine from Start along Vector. A crossing
// at a line's start counts, one at its end does not. Lines are pooled.
#pragma once

#include "C2DBaseSet.h"
#include "C2DPoint.h"

// Implemented by the caller; the family only calls it, one point at a time.
class C2DTransformation {
public:
    virtual ~C2DTransformation() = default;
    virtual void Transform(double& x, double& y) = 0;
    virtual void InverseTransform(double& x, double& y) = 0;
};

class C2DLineBase : public C2DBase {
public:
    // Crossing points are added to points when given.
    virtual bool Crosses(const C2DLineBase& other, C2DPointSet* points) const = 0;
    // The nearest points are written when given.
    virtual double DistanceToLineBase(const C2DLineBase& other, C2DPoint* onThis, C2DPoint* onOther) const = 0;
    virtual double DistanceAndNearest(const C2DPoint& p, C2DPoint* nearest) const = 0;
    virtual C2DPoint StartPoint() const = 0;
    virtual C2DPoint EndPoint() const = 0;
    virtual double Length() const = 0;
    virtual void Reverse() = 0;
    // Appends the pieces to out.
    virtual void SplitAtPoints(const C2DPointSet& points, C2DLineBaseSet& out) const = 0;
    virtual void ApplyTransform(C2DTransformation& t) = 0;
    virtual void ApplyInverseTransform(C2DTransformation& t) = 0;

protected:
    explicit C2DLineBase(std::int32_t type) noexcept : C2DBase(type) {}
};

class C2DLine : public C2DLineBase {
    C2D_POOLED(C2DLine)

public:
    C2DPoint Start;
    C2DVector Vector;

    C2DLine() noexcept : C2DLineBase(k2DLine) {}
    C2DLine(const C2DPoint& from, const C2DPoint& to) noexcept : C2DLineBase(k2DLine), Start(from), Vector(to - from) {}
    C2DLine(const C2DPoint& from, const C2DVector& v) noexcept : C2DLineBase(k2DLine), Start(from), Vector(v) {}
    C2DLine(const C2DLine& l) noexcept : C2DLineBase(k2DLine), Start(l.Start), Vector(l.Vector) {}
    C2DLine& operator=(const C2DLine& l) noexcept {
        Start = l.Start;
        Vector = l.Vector;
        return *this;
    }

    void Set(const C2DPoint& from, const C2DPoint& to) noexcept;
    void SetEnd(const C2DPoint& p) noexcept { Vector = p - Start; }
    C2DPoint MidPoint() const noexcept { return {Start.x + Vector.i / 2, Start.y + Vector.j / 2}; }
    C2DPoint PointAt(double t) const noexcept { return {Start.x + t * Vector.i, Start.y + t * Vector.j}; }
    // Keeps the midpoint and multiplies the length by f.
    void GrowFromMidPoint(double f) noexcept;
    // Strictly on the right; points on the line are not.
    bool IsOnRight(const C2DPoint& p) const noexcept;
    bool CrossesLine(const C2DLine& other, C2DPointSet* points) const;
    double DistanceToLine(const C2DLine& other, C2DPoint* onThis, C2DPoint* onOther) const;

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

    bool Crosses(const C2DLineBase& other, C2DPointSet* points) const override;
    double DistanceToLineBase(const C2DLineBase& other, C2DPoint* onThis, C2DPoint* onOther) const override;
    double DistanceAndNearest(const C2DPoint& p, C2DPoint* nearest) const override;
    C2DPoint StartPoint() const override { return Start; }
    C2DPoint EndPoint() const override { return {Start.x + Vector.i, Start.y + Vector.j}; }
    double Length() const override { return Vector.Length(); }
    void Reverse() override;
    void SplitAtPoints(const C2DPointSet& points, C2DLineBaseSet& out) const override;
    void ApplyTransform(C2DTransformation& t) override;
    void ApplyInverseTransform(C2DTransformation& t) override;

private:
    // Applies op to Start and to the end as points, then rebuilds Vector.
    template <class Op>
    void TransformEnds(Op op);
};
