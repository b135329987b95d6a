// Value types of the plane-geometry family: the vector with its bearing (a
// direction clockwise from +y, 0 to 2π) and the range of a projection.
#pragma once

class C2DPoint;

class C2DVector {
public:
    double i = 0;
    double j = 0;

    C2DVector() = default;
    C2DVector(double x, double y) noexcept : i(x), j(y) {}
    // From A to B.
    C2DVector(const C2DPoint& a, const C2DPoint& b) noexcept;

    void Set(double x, double y) noexcept { i = x, j = y; }
    void MakeZero() noexcept { i = j = 0; }
    double Dot(const C2DVector& w) const noexcept { return i * w.i + j * w.j; }
    double Length() const noexcept;
    void TurnLeft90() noexcept;
    void TurnRight90() noexcept;
    void Reverse() noexcept { i = -i, j = -j; }
    C2DVector Scaled(double f) const noexcept { return {f * i, f * j}; }
    void ScaleBy(double f) noexcept { i *= f, j *= f; }
    // A zero vector stays unchanged.
    void MakeUnit() noexcept;
    void SetLength(double len) noexcept;
    // Anticlockwise rotation by angle.
    void TurnLeft(double angle) noexcept;
    // Clockwise rotation by angle.
    void TurnRight(double angle) noexcept;
    // Clockwise from +y in [0, 2π); a zero vector has 3π/2.
    double Bearing() const noexcept;
    // The anticlockwise turn from this direction to w, in [0, 2π).
    double AngleToLeft(const C2DVector& w) const noexcept;
    // The clockwise turn, in (0, 2π]; equal directions give 2π.
    double AngleToRight(const C2DVector& w) const noexcept;
};

class CProjectionRange {
public:
    double Min = 0;
    double Max = 0;

    void Include(double v) noexcept {
        if (v > Max)
            Max = v;
        else if (v < Min)
            Min = v;
    }
    void Include(const CProjectionRange& r) noexcept {
        if (r.Max > Max) Max = r.Max;
        if (r.Min < Min) Min = r.Min;
    }
    void SetTo(double v) noexcept { Min = Max = v; }
};
