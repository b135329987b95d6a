// Pieces of the HTDP engine shared by its source files.
#pragma once

#include "Wgs84Constants.h"
#include "geophysics/HtdpModel.h"

namespace SpacialReferencing {

// GRS80.
inline constexpr double kHtdpA = kGrs80SemiMajorAxis;
inline constexpr double kHtdpFlattening = 0.003352810681182319;
inline constexpr double kHtdpE2 = 0.006694380022903146;
inline constexpr double kHtdpPolarRadius = 6399593.625864023;  // a / (1 - f)
inline constexpr double kHtdpSecondE2 = 0.006739496775478957;
inline constexpr geodetic::Ellipsoid kHtdpEllipsoid{kHtdpA, kHtdpFlattening};

// One row of a parameter table with rotations in radians.
struct HtdpParameters {
    double t[3], dt[3], r[3], dr[3], s, ds, epoch;

    constexpr HtdpParameters at(double when) const {
        HtdpParameters p = *this;
        const double d = when - epoch;
        for (int i = 0; i < 3; ++i) {
            p.t[i] += dt[i] * d;
            p.r[i] += dr[i] * d;
        }
        p.s += ds * d;
        return p;
    }
};

// Row of a code (0 reads as 1) of the first or second table; null outside 0..15.
const HtdpParameters* htdpParameters(int code, bool secondTable);
// From frame to frame through the hub at an epoch, with the first table.
bool htdpChangeFrame(int fromCode, int toCode, double x, double y, double z, double epoch, double& ox, double& oy, double& oz);
int htdpConvertVelocityWith(bool secondTable, double x, double y, double z, double& vx, double& vy, double& vz, int fromCode,
                            int toCode);

// Meridian radius and radius of the parallel at a latitude.
inline void htdpRadii(double lat, double& meridian, double& parallel);

}  // namespace SpacialReferencing

#include <cmath>

inline void SpacialReferencing::htdpRadii(double lat, double& meridian, double& parallel) {
    const double c = std::cos(lat);
    const double v = std::sqrt(1 + kHtdpSecondE2 * c * c);
    meridian = kHtdpPolarRadius / (v * v * v);
    parallel = kHtdpPolarRadius * c / v;
}
