// Base of the plane-geometry family: the type codes, the ten operations that
// every shape answers (in this slot order), and the snap grid.
// One Cartesian plane: x to the right, y upwards; angles in radians.
//
// The family is single-threaded by design: object pools and the snap grid are
// process-wide and unguarded (C2DPool.h).
#pragma once

#include <cstdint>

#include "C2DPool.h"

class C2DVector;
class C2DPoint;
class C2DLine;
class C2DRect;
class CProjectionRange;

// Which concrete class an object is. The first eight are fixed; the others
// only have to differ from them.
enum C2DType : std::int32_t {
    k2DPoint = 0,
    k2DLine = 1,
    k2DArc = 2,
    k2DPolyBase = 3,
    k2DPolyArc = 4,
    k2DPolygon = 5,
    k2DHoledPolyBase = 6,
    k2DHoledPolyArc = 7,
    k2DHoledPolygon = 8,
    k2DRoute = 9,
    k2DCircle = 10,
    k2DSegment = 11,
    k2DRect = 12,
    k2DTriangle = 13,
    k2DBaseSet = 14,
    k2DLineBaseSet = 15,
    k2DLineBaseSetSet = 16,
    k2DPointSet = 17,
    k2DRectSet = 18,
    k2DPolyBaseSet = 19,
    k2DHoledPolyBaseSet = 20,
};

class C2DBase {
public:
    virtual ~C2DBase() = default;
    // Moves every defining point by v.
    virtual void Translate(const C2DVector& v) = 0;
    // Rotates every defining point clockwise by angle about origin.
    virtual void RotateClockwise(double angle, const C2DPoint& origin) = 0;
    // Every defining point P becomes origin + factor·(P − origin).
    virtual void Scale(double factor, const C2DPoint& origin) = 0;
    // Mirror image in the infinite line through line's start along its vector.
    virtual void ReflectInLine(const C2DLine& line) = 0;
    // Every defining point P becomes 2·centre − P.
    virtual void ReflectInPoint(const C2DPoint& centre) = 0;
    // Distance from p to the shape; closed shapes say whether it is signed.
    virtual double Distance(const C2DPoint& p) const = 0;
    virtual void BoundingRect(C2DRect& out) const = 0;
    // Range of (Q·v)/|v| over the shape's points Q.
    virtual void ProjectOnVector(const C2DVector& v, CProjectionRange& range) const = 0;
    // Range of ((Q − start)·vector)/|vector| over the shape's points Q.
    virtual void ProjectOnLine(const C2DLine& line, CProjectionRange& range) const = 0;
    // Rounds the defining coordinates to the snap grid.
    virtual void SnapToGrid() = 0;

    std::int32_t TypeCode() const noexcept { return m_type; }

protected:
    explicit C2DBase(std::int32_t type) noexcept : m_type(type) {}
    C2DBase(const C2DBase&) = default;
    C2DBase& operator=(const C2DBase&) noexcept { return *this; }  // the type stays

private:
    std::int32_t m_type;
};

class C2DGrid {
public:
    static double GetGridSize() noexcept { return s_gridSize; }
    // Rounds v to the grid, halves away from zero.
    static double Snap(double v) noexcept;

private:
    static inline const double s_gridSize = 0.0001;
};
