// Interpolation in a regular geoid grid whose rows run south from its north
// edge and columns east from its west edge: nearest node, bilinear,
// biquadratic, bicubic Lagrange (exact for cubic surfaces) and the bicubic
// Hermite patch with central-difference derivatives. Units are the grid's.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace geoidgrid {

// The marker of "no value": the quiet NaN 7FF8000000000000 hexadecimal, the
// coordinate library's undefined value, told apart from other NaNs by its bits.
inline constexpr std::uint64_t kUndefinedBits = 0x7FF8000000000000ULL;
inline constexpr double kUndefined = std::bit_cast<double>(kUndefinedBits);
inline bool isUndefined(double value) noexcept { return std::bit_cast<std::uint64_t>(value) == kUndefinedBits; }

enum GridInterpolationMethod : int {
    kNearestNode = 0,
    kBilinear = 1,
    kBiquadratic = 2,
    kBicubicLagrange = 3,
    kBicubicPatch = 4,
};

struct GridGeometry {
    double north = 0, stepNorth = 0;  // x of row 1 and the row spacing
    double west = 0, stepEast = 0;    // y of column 1 and the column spacing
    int rows = 0, columns = 0;
};

// One-dimensional interpolation of degree 1, 2 or 3 through values[0..degree]
// at fraction t (nodes at 0 and 1; at -1, 0, +1; at 0, 1/3, 2/3, 1).
double interpolate1d(int degree, const double* values, double t);

// Bicubic Hermite patch on the unit cell from a 4 x 4 block block[row][col],
// rows from north to south (the cell is rows 1-2, columns 1-2); fx runs east
// from column 1, fy north from row 2.
double bicubicPatch(const double block[4][4], double fx, double fy);

// Value at (x, y), x the north-south and y the east-west coordinate, by the
// given method. node(row, column, value) reads a node (both from 1) and
// answers false for a node outside the grid or without data. The undefined
// marker comes back for an unknown method, a missing node or a NaN point.
template <class NodeFn>
double interpolateGrid(int method, const GridGeometry& g, double x, double y, NodeFn&& node) {
    if (std::isnan(x) || std::isnan(y) || !(g.stepNorth > 0) || !(g.stepEast > 0)) return kUndefined;
    const double rowPos = (g.north - x) / g.stepNorth;
    const double colPos = (y - g.west) / g.stepEast;
    // Far outside points would overflow the index arithmetic.
    if (std::fabs(rowPos) > 1e9 || std::fabs(colPos) > 1e9) return kUndefined;
    const int r0 = static_cast<int>(rowPos + 1.5);
    const int c0 = static_cast<int>(colPos + 1.5);
    int r = x > g.north - (r0 - 1) * g.stepNorth ? r0 - 1 : r0;
    int c = y < g.west + (c0 - 1) * g.stepEast ? c0 - 1 : c0;

    auto block = [&](int firstRow, int firstCol, int count, double* values) {
        for (int i = 0; i < count; ++i) {
            for (int j = 0; j < count; ++j) {
                double v;
                if (!node(firstRow + i, firstCol + j, v) || isUndefined(v)) return false;
                values[i * count + j] = v;
            }
        }
        return true;
    };
    auto separable = [&](int degree, int firstRow, int firstCol, double t, double u) {
        double values[16];
        const int n = degree + 1;
        if (!block(firstRow, firstCol, n, values)) return kUndefined;
        double rowValues[4];
        for (int i = 0; i < n; ++i) rowValues[i] = interpolate1d(degree, values + i * n, u);
        return interpolate1d(degree, rowValues, t);
    };

    switch (method) {
        case kNearestNode: {
            double v;
            if (!node(r0, c0, v)) return kUndefined;
            return v;
        }
        case kBilinear: {
            r = r < 1 ? 1 : r;
            c = c < 1 ? 1 : c;
            if (r == g.rows) r = g.rows - 1;
            if (c == g.columns) c = g.columns - 1;
            const double t = (g.north - x - (r - 1) * g.stepNorth) / g.stepNorth;
            const double u = (y - g.west - (c - 1) * g.stepEast) / g.stepEast;
            return separable(1, r, c, t, u);
        }
        case kBiquadratic: {
            int rq = r0 < 2 ? 2 : r0 > g.rows - 1 ? g.rows - 1 : r0;
            int cq = c0 < 2 ? 2 : c0 > g.columns - 1 ? g.columns - 1 : c0;
            const double t = (g.north - x - (rq - 1) * g.stepNorth) / g.stepNorth;
            const double u = (y - g.west - (cq - 1) * g.stepEast) / g.stepEast;
            return separable(2, rq - 1, cq - 1, t, u);
        }
        case kBicubicLagrange: {
            r = r < 2 ? 2 : r > g.rows - 2 ? g.rows - 2 : r;
            c = c < 2 ? 2 : c > g.columns - 2 ? g.columns - 2 : c;
            const double t = (g.north - x - (r - 2) * g.stepNorth) / (3 * g.stepNorth);
            const double u = (y - g.west - (c - 2) * g.stepEast) / (3 * g.stepEast);
            return separable(3, r - 1, c - 1, t, u);
        }
        case kBicubicPatch: {
            r = r < 2 ? 2 : r > g.rows - 2 ? g.rows - 2 : r;
            c = c < 2 ? 2 : c > g.columns - 2 ? g.columns - 2 : c;
            const double t = 1 - (g.north - x - (r - 1) * g.stepNorth) / g.stepNorth;
            const double u = (y - g.west - (c - 1) * g.stepEast) / g.stepEast;
            double values[16];
            if (!block(r - 1, c - 1, 4, values)) return kUndefined;
            double grid[4][4];
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) grid[i][j] = values[i * 4 + j];
            return bicubicPatch(grid, u, t);
        }
        default:
            return kUndefined;
    }
}

}  // namespace geoidgrid
