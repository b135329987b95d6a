// A circular segment: the region between an arc and its chord, with its
// area. Pooled.
#pragma once

#include "C2DArc.h"

class C2DSegment : public C2DBase {
    C2D_POOLED(C2DSegment)

public:
    C2DArc Arc;

    explicit C2DSegment(const C2DArc& arc) noexcept : C2DBase(k2DSegment), Arc(arc) {}
    C2DSegment(const C2DSegment& s) noexcept : C2DBase(k2DSegment), Arc(s.Arc) {}
    C2DSegment& operator=(const C2DSegment& s) noexcept {
        Arc = s.Arc;
        return *this;
    }

    // The circle counts; points on the chord count as being on its left.
    bool Contains(const C2DPoint& p) const noexcept;
    double Area() const noexcept;
    // Positive when the arc bulges to the right of its chord.
    double SignedArea() const noexcept { return Arc.ArcOnRight ? Area() : -Area(); }
    C2DPoint CircleCentre() const noexcept { return Arc.CircleCentre(); }

    void Translate(const C2DVector& v) override { Arc.Translate(v); }
    void RotateClockwise(double angle, const C2DPoint& origin) override { Arc.RotateClockwise(angle, origin); }
    void Scale(double factor, const C2DPoint& origin) override { Arc.Scale(factor, origin); }
    void ReflectInLine(const C2DLine& line) override { Arc.ReflectInLine(line); }
    void ReflectInPoint(const C2DPoint& centre) override { Arc.ReflectInPoint(centre); }
    double Distance(const C2DPoint& p) const override;
    void BoundingRect(C2DRect& out) const override { Arc.BoundingRect(out); }
    void ProjectOnVector(const C2DVector& v, CProjectionRange& range) const override;
    void ProjectOnLine(const C2DLine& line, CProjectionRange& range) const override;
    void SnapToGrid() override { Arc.SnapToGrid(); }
};
