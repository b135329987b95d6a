/*
 * Provides in-place turning and resizing of a plane vector, and angles between vectors by way of
 * their bearings. Bearing fixes the quadrant, and the two angle methods build on it.
 */
#include "C2DVector.h"

#include <cmath>
#include <numbers>

#include "C2DPoint.h"

using std::numbers::pi;

C2DVector::C2DVector(const C2DPoint& a, const C2DPoint& b) noexcept : i(b.x - a.x), j(b.y - a.y) {}

double C2DVector::Length() const noexcept { return std::sqrt(i * i + j * j); }

void C2DVector::TurnLeft90() noexcept {
    const double t = i;
    i = -j;
    j = t;
}

void C2DVector::TurnRight90() noexcept {
    const double t = i;
    i = j;
    j = -t;
}

void C2DVector::MakeUnit() noexcept {
    const double len = Length();
    // Without this exit a zero vector would become NaN; SetLength therefore leaves it zero too.
    if (len == 0) return;
    i /= len;
    j /= len;
}

void C2DVector::SetLength(double len) noexcept {
    MakeUnit();
    ScaleBy(len);
}

void C2DVector::TurnLeft(double angle) noexcept {
    const double c = std::cos(angle), s = std::sin(angle);
    // The new i waits in ni because the next line still needs the old one.
    const double ni = c * i - s * j;
    j = c * j + s * i;
    i = ni;
}

void C2DVector::TurnRight(double angle) noexcept { TurnLeft(2 * pi - angle); }

double C2DVector::Bearing() const noexcept {
    if (j == 0) return i > 0 ? pi / 2 : 3 * pi / 2;
    if (i == 0) return j > 0 ? 0 : pi;
    // atan covers only half a turn, so the lines below add the quadrant: (-1, -1) gives π/4 + π =
    // 5π/4.
    const double a = std::atan(i / j);
    if (j < 0) return a + pi;
    if (i < 0) return a + 2 * pi;
    return a;
}

double C2DVector::AngleToLeft(const C2DVector& w) const noexcept {
    double a = Bearing() - w.Bearing();
    // Bearings lie in [0, 2π), so one added turn is enough: from +y to +x, 0 - π/2 becomes 3π/2.
    if (a < 0) a += 2 * pi;
    return a;
}

double C2DVector::AngleToRight(const C2DVector& w) const noexcept { return 2 * pi - AngleToLeft(w); }
