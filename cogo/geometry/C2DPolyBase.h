// Polygons bounded by straight and arc edges: signed area (positive for an
// anticlockwise boundary), containment by a ray to the right, and distances
// that are negative inside. Each edge keeps a stored bounding rectangle;
// code that edits Lines directly calls MakeLineRects and RebuildBoundingRect.
//
// Containment is decided by crossings of a test line that runs to the right
// and rises by 1e-6 over the polygon's width: points on the boundary where
// that line meets an edge are inside, but points on vertical edges and
// corners, whose test line meets no edge rectangle strictly, are not.
#pragma once

#include <memory>

#include "C2DBaseSet.h"
#include "C2DLine.h"
#include "C2DRect.h"

class C2DPolyBase : public C2DBase {
    C2D_POOLED(C2DPolyBase)

public:
    C2DLineBaseSet Lines;       // the edges in boundary order, closed
    C2DRect BoundingRectangle;  // of the whole boundary
    C2DRectSet LineRects;       // of each edge, at the edge's index

    C2DPolyBase() noexcept : C2DBase(k2DPolyBase) {}
    ~C2DPolyBase() override = default;
    C2DPolyBase(const C2DPolyBase&) = delete;
    C2DPolyBase& operator=(const C2DPolyBase&) = delete;

    void Clear() noexcept;
    // The edge at i modulo the number of edges; null when there are none.
    C2DLineBase* GetLine(long long i) const noexcept;
    void MakeLineRects();
    void RebuildBoundingRect() noexcept;
    void ReverseDirection();
    bool CrossesLine(const C2DLineBase& edge, C2DPointSet& points) const;
    bool Contains(const C2DPoint& p) const;

    void Translate(const C2DVector& v) override;
    void RotateClockwise(double angle, const C2DPoint& origin) override;
    void Scale(double factor, const C2DPoint& origin) override;
    void ReflectInLine(const C2DLine& line) override;
    void ReflectInPoint(const C2DPoint& centre) override;
    // Negative inside.
    double Distance(const C2DPoint& p) const override;
    void BoundingRect(C2DRect& out) const override { out = BoundingRectangle; }
    void ProjectOnVector(const C2DVector& v, CProjectionRange& range) const override;
    void ProjectOnLine(const C2DLine& line, CProjectionRange& range) const override;
    void SnapToGrid() override;
    virtual double Area() const;
    virtual void ApplyTransform(C2DTransformation& t);
    virtual void ApplyInverseTransform(C2DTransformation& t);

protected:
    explicit C2DPolyBase(std::int32_t type) noexcept : C2DBase(type) {}
    bool CountsAgree() const noexcept { return Lines.Count() == LineRects.Count(); }

private:
    template <class Op>
    void TransformEdges(Op op);
};

// A polygon whose edges may be arcs; its area counts the arc segments.
class C2DPolyArc : public C2DPolyBase {
    C2D_POOLED(C2DPolyArc)

public:
    C2DPolyArc() noexcept : C2DPolyBase(k2DPolyArc) {}
};

// A polygon of straight edges, measured by its vertices. The two optional
// companions follow it under translation, rotation and reflection.
class C2DPolygon : public C2DPolyBase {
    C2D_POOLED(C2DPolygon)

public:
    std::unique_ptr<C2DBase> CompanionA;
    std::unique_ptr<C2DBase> CompanionB;

    C2DPolygon() noexcept : C2DPolyBase(k2DPolygon) {}
    ~C2DPolygon() override;

    void Translate(const C2DVector& v) override;
    void RotateClockwise(double angle, const C2DPoint& origin) override;
    void ReflectInLine(const C2DLine& line) override;
    void ReflectInPoint(const C2DPoint& centre) override;
    void ProjectOnVector(const C2DVector& v, CProjectionRange& range) const override;
    void ProjectOnLine(const C2DLine& line, CProjectionRange& range) const override;
    double Area() const override;

private:
    bool HasCompanions() const noexcept { return CompanionA && CompanionB; }
};
