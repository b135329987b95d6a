// The WGS 84 constants, the Earth rotation rates of the broadcast orbits, the
// epochs of the date values and the conversion of ECEF X, Y, Z to geodetic
// latitude, longitude and height, under the names the GNSS models, the
// engine and the desktop use. The ellipsoids and the conversion are the
// foundation's utils/Geodetic.h, the epochs utils/CivilDays.h, the rates
// Constants.h: this header only names them, and adds a satellite's
// azimuth and elevation seen from a receiver.
//
// Method and accuracy: those of utils/Geodetic.h (its one ECEF-to-geodetic
// routine, within 10 nm from -100 km to 100,000 km height).
#pragma once

#include "gnss/models/Constants.h"
#include "utils/CivilDays.h"
#include "utils/Geodetic.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace gnss::models {

// WGS 84 and GRS 80 (utils/Geodetic.h).
using geodetic::kGrs80InverseFlattening;
using geodetic::kGrs80SemiMajorAxis;
using geodetic::kWgs84InverseFlattening;
using geodetic::kWgs84SemiMajorAxis;
using geodetic::kWgs84SemiMinorAxis;

// Earth rotation rate (rad/s) of the GPS, Galileo and BeiDou broadcast
// orbits (IS-GPS-200), and of GLONASS (PZ-90, GLONASS ICD): each orbit is
// rotated by the rate its system's ephemerides were fitted with.
inline constexpr double kEarthRotationRate = gnss::kGpsEarthRotation;
inline constexpr double kGlonassEarthRotationRate = gnss::kGlonassEarthRotation;

// Date values (days from 1899-12-30) of the Unix and GPS epochs.
inline constexpr int64_t kUnixEpochDay = civil::kUnixEpochDateValue;
inline constexpr int64_t kGpsEpochDay = civil::kGpsEpochDateValue;

using GeodeticRadians = geodetic::Geodetic;

// ECEF X, Y, Z (metres) on the ellipsoid of semi-axes a and b to geodetic
// latitude and longitude (radians) and ellipsoidal height. On the polar
// axis, the centre included, the latitude is +-90 degrees with the height
// |Z| - b.
inline GeodeticRadians EcefToGeodetic(double a, double b, double x, double y, double z) {
    return geodetic::Ellipsoid::FromAxes(a, b).EcefToGeodetic(x, y, z);
}

// The azimuth (0 to 2 pi from north through east) and elevation (radians)
// of a satellite at s seen from a receiver at r (ECEF metres), in the plane
// normal to the geocentric direction of r (the geodetic normal differs by
// at most 0.2 degrees). False, both NaN, for a receiver within 1 m of the
// polar axis or a satellite position that is NaN.
inline bool SatAzimuthElevation(double rx, double ry, double rz, double sx, double sy, double sz, double& azimuth,
                                double& elevation) {
    azimuth = elevation = std::numeric_limits<double>::quiet_NaN();
    const double p = std::sqrt(rx * rx + ry * ry);
    if (std::isnan(sx) || p < 1) return false;
    const double r = std::sqrt(p * p + rz * rz);
    const double dx = sx - rx, dy = sy - ry, dz = sz - rz;
    const double e = -ry / p * dx + rx / p * dy;
    const double n = -rx * rz / (p * r) * dx - ry * rz / (p * r) * dy + p / r * dz;
    const double u = (rx * dx + ry * dy + rz * dz) / r;
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    elevation = (u / d == 1.0) ? M_PI / 2 : std::atan2(u, std::sqrt(e * e + n * n));
    azimuth = std::atan2(e, n);
    if (azimuth < 0) azimuth += 2 * M_PI;
    return true;
}

}  // namespace gnss::models
