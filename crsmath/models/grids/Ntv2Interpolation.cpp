/*
 * Finds the two shifts by walking the sub-grids in the given order and interpolating in the first
 * one that contains the point. The result therefore depends on the list being sorted finer first:
 * with a coarse sub-grid in front, a finer one inside it would never be reached. With
 * extrapolation on, the same walk remembers the closest sub-grid less than one cell away, which is
 * used only if none contains the point. Nodes are read straight from the mapped file, so offsets
 * and counts must already fit it.
 */
#include "grids/Ntv2Interpolation.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace SpacialReferencing {

namespace {

constexpr double kArcSecond = 4.84813681109536e-06;
constexpr std::size_t kNodeBytes = 16;

// The tolerance is absolute near zero and grows with the values: around 1 radian it is 2e-10,
// about a millimetre on the ground.
bool near(double a, double b) { return a == b || std::fabs(a - b) <= 1e-10 * (1 + (std::fabs(a) + std::fabs(b)) / 2); }

bool contains(const Ntv2SubGrid& g, double phi, double lambda) {
    return (phi <= g.north || near(phi, g.north)) && (phi >= g.south || near(phi, g.south)) &&
           (lambda >= g.west || near(lambda, g.west)) && (lambda <= g.east || near(lambda, g.east));
}

double clampTo(double v, double low, double high) {
    if (v > high && !near(v, high)) return high;
    if (v < low && !near(v, low)) return low;
    return v;
}

float nodeValue(const std::uint8_t* file, const Ntv2SubGrid& g, std::int64_t node, int which) {
    float v;
    // Copied bytewise because a node in the mapped file need not be aligned for a float.
    std::memcpy(&v, file + g.nodeOffset + node * kNodeBytes + which * 4, 4);
    return v;
}

void interpolateIn(const std::uint8_t* file, const Ntv2SubGrid& g, double phi, double lambda, double* dLat, double* dLon) {
    auto index = [](double position, std::int32_t count) {
        // Truncation toward zero, kept in range (and away from overflow).
        const double t = std::trunc(position);
        // Catches NaN as well as points that rounding puts slightly south or east of the first
        // node.
        if (!(t > 0)) return std::int64_t{0};
        return t >= count - 1 ? std::int64_t{count - 1} : static_cast<std::int64_t>(t);
    };
    // On the north or west limit the point is in the last row or column: the
    // division may fall just short of it, which would take the row below.
    const bool atWestLimit = near(lambda, g.west), atNorthLimit = near(phi, g.north);
    const std::int64_t row = atNorthLimit ? g.rows - 1 : index((phi - g.south) / g.latInc, g.rows);
    const std::int64_t col = atWestLimit ? g.columns - 1 : index((g.east - lambda) / g.lonInc, g.columns);
    const double x = (phi - g.south - row * g.latInc) / g.latInc;
    const double y = (g.east - lambda - col * g.lonInc) / g.lonInc;
    // The last row or column has no neighbour beyond it, also when a file's
    // limits are not a whole number of cells apart.
    const bool atWest = atWestLimit || col == g.columns - 1;
    const bool atNorth = atNorthLimit || row == g.rows - 1;
    // Nodes run westward from the south-east corner, then row by row to the north: with 4 columns,
    // row 1 and column 2 use nodes 6, 7, 10 and 11.
    const std::int64_t i00 = row * g.columns + col;
    // At an edge the node itself stands in for the missing neighbour, so nothing beyond the
    // sub-grid is read.
    const std::int64_t i01 = atWest ? i00 : i00 + 1;
    const std::int64_t i10 = atNorth ? i00 : i00 + g.columns;
    const std::int64_t i11 = atNorth ? i01 : atWest ? i10 : i10 + 1;
    // The four weights add up to 1, so doubled edge nodes do not change the scale. The file counts
    // longitude shifts positive west, hence the minus sign on the second result.
    auto s = [&](int which) {
        return nodeValue(file, g, i00, which) * (1 - x) * (1 - y) + nodeValue(file, g, i01, which) * (1 - x) * y +
               nodeValue(file, g, i10, which) * x * (1 - y) + nodeValue(file, g, i11, which) * x * y;
    };
    *dLat = s(0) * kArcSecond;
    *dLon = -s(1) * kArcSecond;
}

}  // namespace

bool ntv2FinerFirst(const Ntv2SubGrid& a, const Ntv2SubGrid& b) { return a.latInc * a.lonInc < b.latInc * b.lonInc; }

bool velocityGridFinerFirst(const Ntv2SubGrid& a, const Ntv2SubGrid& b) { return a.latInc * a.lonInc < b.latInc * b.lonInc; }

bool ntv2Interpolate(const std::uint8_t* file, const std::vector<Ntv2SubGrid>& grids, double* latitudeShift,
                     double* longitudeShift, bool extrapolate, double phi, double lambda) {
    if (file == nullptr || std::isnan(phi) || std::isnan(lambda)) return false;
    const Ntv2SubGrid* best = nullptr;
    double bestDistance = std::numeric_limits<double>::max();
    double bestPhi = 0, bestLambda = 0;
    for (const Ntv2SubGrid& g : grids) {
        if (contains(g, phi, lambda)) {
            interpolateIn(file, g, phi, lambda, latitudeShift, longitudeShift);
            return true;
        }
        if (!extrapolate) continue;
        const double cPhi = clampTo(phi, g.south, g.north), cLambda = clampTo(lambda, g.west, g.east);
        const double dPhi = std::fabs(cPhi - phi), dLambda = std::fabs(cLambda - lambda);
        const double distance = dPhi * dPhi + dLambda * dLambda;
        // Each axis must be within one cell on its own. The strict comparison lets the earlier,
        // finer sub-grid win a tie.
        if (dPhi < g.latInc && dLambda < g.lonInc && distance < bestDistance) {
            best = &g;
            bestDistance = distance;
            bestPhi = cPhi;
            bestLambda = cLambda;
        }
    }
    if (best == nullptr || !contains(*best, bestPhi, bestLambda)) return false;
    interpolateIn(file, *best, bestPhi, bestLambda, latitudeShift, longitudeShift);
    return true;
}

}  // namespace SpacialReferencing
