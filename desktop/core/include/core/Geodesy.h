// The desktop's one place for the WGS 84 constants, the Earth rotation rates
// of the broadcast orbits, the epochs of the date values and the conversion
// of ECEF X, Y, Z to geodetic latitude, longitude and height. Every library
// of the desktop program takes them from here.
#pragma once

#include "utils/CivilDays.h"

#include <cstdint>
#include <string_view>

namespace qvx {

// WGS 84 defining parameters (NIMA TR8350.2): semi-major axis and inverse
// flattening; the semi-minor axis follows from them (6356752.314245179 m).
inline constexpr double kWgs84SemiMajorAxis = 6378137.0;
inline constexpr double kWgs84InverseFlattening = 298.257223563;
inline constexpr double kWgs84SemiMinorAxis = kWgs84SemiMajorAxis - kWgs84SemiMajorAxis / kWgs84InverseFlattening;
// GRS 1980 (Moritz, Geodetic Reference System 1980): the same semi-major
// axis as WGS 84, a flattening that differs in the 9th digit.
inline constexpr double kGrs80SemiMajorAxis = kWgs84SemiMajorAxis;
inline constexpr double kGrs80InverseFlattening = 298.257222101;
// The semi-major axis and the flattening as the transformation documents
// write them.
inline constexpr std::string_view kWgs84SemiMajorAxisText = "6378137";
inline constexpr std::string_view kWgs84FlatteningText = "0.00335281066474748";
// The localization documents write both in full.
inline constexpr std::string_view kWgs84SemiMajorAxisFullText = "6378137.0";
inline constexpr std::string_view kWgs84FlatteningFullText = "0.0033528106647474807198455286185206";

// Earth rotation rate (rad/s) of the GPS, Galileo and BeiDou broadcast
// orbits (IS-GPS-200), and of GLONASS (PZ-90, GLONASS ICD): each orbit is
// rotated by the rate its system's ephemerides were fitted with.
inline constexpr double kEarthRotationRate = 7.2921151467e-5;
inline constexpr double kGlonassEarthRotationRate = 7.292115e-5;

// Date values (days from 1899-12-30) of the Unix and GPS epochs.
inline constexpr int64_t kUnixEpochDay = civil::kUnixEpochDateValue;
inline constexpr int64_t kGpsEpochDay = civil::kGpsEpochDateValue;

struct GeodeticRadians {
    long double lat;
    long double lon;
    long double h;
};

// ECEF X, Y, Z (metres) on the ellipsoid of semi-axes a and b to geodetic
// latitude and longitude (radians) and ellipsoidal height: Bowring's closed
// form, one pass, in extended precision. On the polar axis the latitude is
// +-90 degrees with the height |Z| - b; at the Earth's centre latitude and
// longitude are 0 and the height -b. On the plane X = 0 the longitude is
// exactly +-90 degrees.
GeodeticRadians EcefToGeodetic(long double a, long double b, long double x, long double y, long double z);

}  // namespace qvx
