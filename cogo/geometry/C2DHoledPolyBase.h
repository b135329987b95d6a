// Polygons with holes: a rim and any number of holes. Distances are negative
// inside the rim and outside every hole. Pooled.
#pragma once

#include <memory>

#include "C2DBaseSet.h"
#include "C2DPolyBase.h"

// Owns its rim through a unique_ptr and keeps the holes in a set beside it. Nothing here checks
// that the holes lie inside the rim or apart from one another.
class C2DHoledPolyBase : public C2DBase {
    C2D_POOLED(C2DHoledPolyBase)

public:
    std::unique_ptr<C2DPolyBase> Rim;  // may be null
    // A hole is an ordinary polygon whose own distance is negative inside it; Distance turns that
    // into outside for the whole shape.
    C2DPolyBaseSet Holes;

    C2DHoledPolyBase() noexcept : C2DBase(k2DHoledPolyBase) {}
    // Copying is ruled out because the rim has a single owner; pass these objects by reference or
    // pointer.
    C2DHoledPolyBase(const C2DHoledPolyBase&) = delete;
    C2DHoledPolyBase& operator=(const C2DHoledPolyBase&) = delete;

    void Clear() noexcept;

    void Translate(const C2DVector& v) override;
    // With no rim nothing is rotated, holes included.
    void RotateClockwise(double angle, const C2DPoint& origin) override;
    void Scale(double factor, const C2DPoint& origin) override;
    void ReflectInLine(const C2DLine& line) override;
    void ReflectInPoint(const C2DPoint& centre) override;
    double Distance(const C2DPoint& p) const override;
    void BoundingRect(C2DRect& out) const override;
    void ProjectOnVector(const C2DVector& v, CProjectionRange& range) const override;
    void ProjectOnLine(const C2DLine& line, CProjectionRange& range) const override;
    void SnapToGrid() override;
    // Applied to the rim and the holes alike, with the caller's t used by reference throughout.
    virtual void ApplyTransform(C2DTransformation& t);
    virtual void ApplyInverseTransform(C2DTransformation& t);

protected:
    // Lets a derived type pass its own type code to C2DBase.
    explicit C2DHoledPolyBase(std::int32_t type) noexcept : C2DBase(type) {}

private:
    template <class Op>
    void ForEachPart(Op op);
};

// Adds nothing but its type code; the behaviour is that of the base.
class C2DHoledPolyArc : public C2DHoledPolyBase {
    C2D_POOLED(C2DHoledPolyArc)

public:
    C2DHoledPolyArc() noexcept : C2DHoledPolyBase(k2DHoledPolyArc) {}
};

// Differs from its base in the type code alone, and does not itself check that its parts have
// straight edges.
class C2DHoledPolygon : public C2DHoledPolyBase {
    C2D_POOLED(C2DHoledPolygon)

public:
    C2DHoledPolygon() noexcept : C2DHoledPolyBase(k2DHoledPolygon) {}
};
