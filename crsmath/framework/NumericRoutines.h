// Numeric routines shared by the grid readers, geoid grids and conformal
// projections: CRC-32, grid sample sizes, Lagrange and bicubic grid
// interpolation, conformal-latitude functions, angle wrapping. Angles in radians.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "CSTransBase.h"
#include "geoidgrid/GeoidGrid.h"

namespace SpacialReferencing {

// Wraps an angle into [-pi, pi]: the remainder by 2*pi, then 2*pi taken off
// with its sign when the magnitude still exceeds pi.
double normalizeAngle(double angle);
// Limits a latitude to [-pi/2, pi/2].
double clampLatitude(double latitude);

// Running CRC-32 (reflected polynomial EDB88320) without initial or final inversion.
std::uint32_t crc32Update(std::uint32_t state, std::size_t length, const void* bytes);

// Bytes of a grid sample type (the grid codec's): 0 u8, 1 i16, 2 i32, 3 u16, 4 u32, 5 f32, 6 f64; others 4.
using geoidgrid::sampleSize;

// Lagrange interpolation over a regular lattice whose first coordinate x runs
// from x1 (row 1) by -xStep per row and second coordinate y from y1 (column 1)
// by +yStep per column. node(r, c, out) gives the value of row r, column c
// (from 1) and may give the undefined value. Returns the undefined value when
// the order is not 1..3 or the lattice is too small for it.
template <class NodeFn>
double lagrangeInterpolate(int order, int rows, int cols, double x1, double xStep, double y1, double yStep, double x, double y,
                           NodeFn&& node);

// t of conformal projections: tan(pi/4 - phi/2) / ((1 - e sin)/(1 + e sin))^(e/2).
double conformalT(double e, double phi, double sinPhi);
// Inverse of conformalT; error code 2 (and result 2) without convergence in 16 steps.
double latitudeFromT(double e, double t, int* errorCode);
// Lambert conic t from the sine of the latitude; 0 where the radicand is tiny.
double lambertT(double e, double s);
// atanh for 0 <= x < 1; -1 for every other argument; NaN stays NaN.
double guardedAtanh(double x);
// Nearest 32-bit integer, halves away from zero, saturating; NaN gives 0.
std::int32_t nearestInt32(double x);

// Bicubic Hermite patch on the unit cell from a 4 x 4 neighbourhood f(a, b),
// a, b in -1..2, stored at [(b + 1) * 4 + (a + 1)]; corner (0, 0) is the cell's.
// Coefficients c[q * 4 + p] of fx^p * fy^q.
void bicubicCoefficients(const double values[16], double coefficients[16]);
// The patch evaluated at (fx, fy) in the cell.
double bicubicInterpolate(const double values[16], double fx, double fy);

// Little-endian reads from a byte buffer (callers have checked the bounds).
inline std::int32_t readInt32LE(const std::uint8_t* p) {
    std::uint32_t v = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    return static_cast<std::int32_t>(v);
}
inline float readFloatLE(const std::uint8_t* p) {
    const std::uint32_t v = static_cast<std::uint32_t>(readInt32LE(p));
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
inline double readDoubleLE(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    double d;
    std::memcpy(&d, &v, 8);
    return d;
}

// ---------------------------------------------------------------------------

namespace detail {
// Lagrange basis of order m at fraction t (nodes as the grid routine places them).
inline void lagrangeBasis(int m, double t, double w[4]) {
    switch (m) {
        case 1:
            w[0] = 1 - t, w[1] = t;
            break;
        case 2:
            w[0] = (t * t - t) / 2, w[1] = 1 - t * t, w[2] = (t * t + t) / 2;
            break;
        default:
            w[0] = 1 - 5.5 * t + 9 * t * t - 4.5 * t * t * t;
            w[1] = 9 * t - 22.5 * t * t + 13.5 * t * t * t;
            w[2] = -4.5 * t + 18 * t * t - 13.5 * t * t * t;
            w[3] = t - 4.5 * t * t + 4.5 * t * t * t;
    }
}
}  // namespace detail

template <class NodeFn>
double lagrangeInterpolate(int order, int rows, int cols, double x1, double xStep, double y1, double yStep, double x, double y,
                           NodeFn&& node) {
    constexpr double kNaN = kUndefined;
    if (order < 1 || order > 3) return kNaN;
    const int need = order == 1 ? 2 : order + 1;
    if (rows < need || cols < need || !(xStep > 0) || !(yStep > 0)) return kNaN;
    const double rv = (x1 - x) / xStep + 1.5, cu = (y - y1) / yStep + 1.5;
    if (!(rv > -1e9 && rv < 1e9 && cu > -1e9 && cu < 1e9)) return kNaN;
    int v = static_cast<int>(rv), u = static_cast<int>(cu);
    auto rowX = [&](int r) { return x1 - (r - 1) * xStep; };
    auto colY = [&](int c) { return y1 + (c - 1) * yStep; };
    auto clamp = [](int a, int lo, int hi) { return a < lo ? lo : (a > hi ? hi : a); };
    double fr = 0, fc = 0;
    int r0 = 0, c0 = 0;
    if (order == 2) {
        v = clamp(v, 2, rows - 1), u = clamp(u, 2, cols - 1);
        r0 = v - 1, c0 = u - 1;
        fr = (rowX(v) - x) / xStep, fc = (y - colY(u)) / yStep;
    } else {
        if (x > rowX(v)) --v;
        if (y < colY(u)) --u;
        if (order == 1) {
            v = clamp(v, 1, rows - 1), u = clamp(u, 1, cols - 1);
            r0 = v, c0 = u;
            fr = (rowX(v) - x) / xStep, fc = (y - colY(u)) / yStep;
        } else {
            v = clamp(v, 2, rows - 2), u = clamp(u, 2, cols - 2);
            r0 = v - 1, c0 = u - 1;
            fr = (rowX(v - 1) - x) / (3 * xStep), fc = (y - colY(u - 1)) / (3 * yStep);
        }
    }
    double wr[4], wc[4];
    detail::lagrangeBasis(order, fr, wr);
    detail::lagrangeBasis(order, fc, wc);
    double result = 0;
    for (int i = 0; i <= order; ++i) {
        double rowValue = 0;
        for (int j = 0; j <= order; ++j) {
            const double value = node(r0 + i, c0 + j);
            if (value != value) return kNaN;
            rowValue += wc[j] * value;
        }
        result += wr[i] * rowValue;
    }
    return result;
}

}  // namespace SpacialReferencing
