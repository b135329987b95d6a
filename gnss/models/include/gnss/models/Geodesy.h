// The WGS 84 constants, the Earth rotation rates of the broadcast orbits, the
// epochs of the date values and the conversion of ECEF X, Y, Z to geodetic
// latitude, longitude and height, under the names the GNSS models, the
// engine and the desktop use. The ellipsoids and the conversion are the
// foundation's utils/Geodetic.h, the epochs utils/CivilDays.h, the rates
// Constants.h: this header only names them.
//
// Method and accuracy: those of utils/Geodetic.h (its one ECEF-to-geodetic
// routine, within 10 nm from -100 km to 100,000 km height).
#pragma once

#include "gnss/models/Constants.h"
#include "utils/CivilDays.h"
#include "utils/Geodetic.h"

#include <cstdint>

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

}  // namespace gnss::models
