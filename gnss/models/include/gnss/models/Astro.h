// The Sun and the Moon, GPS - UTC and the relativistic path delay, as the
// models of precise point positioning use them. Earth-fixed vectors in
// metres, GPS seconds since 1980-01-06.
#pragma once

#include "gnss/models/Vector3.h"

namespace gnss::models {

// The Earth's equatorial radius (IERS Conventions 2010, table 1.1), m.
inline constexpr double kIersEarthRadius = 6378136.6;

// Julian date of GPS seconds since 1980-01-06 (JD 2444244.5).
inline double JulianDateOfGps(double gpsSeconds) { return 2444244.5 + gpsSeconds / 86400.0; }

// The Sun's and the Moon's positions in the Earth-fixed frame at GPS time
// t: Montenbruck & Gill (2000), Satellite Orbits, sec. 3.3.2 (the Sun to
// about 0.01 degree, the Moon to a few hundredths), turned by the
// Greenwich mean sidereal time (IAU 1982) with UT1 taken as UTC; polar
// motion and nutation are left out (below 1e-4 rad, a tenth of a
// millimetre of tide).
void SunMoon(double gpsSeconds, V3& sun, V3& moon);

// GPS - UTC, s, at GPS time t (the leap seconds since 1980).
double GpsMinusUtc(double gpsSeconds);

// The relativistic path delay of a signal (Shapiro effect; IERS Conventions
// 2010, eq. 11.17, the Earth's term): 2 GM / c^2 ln((rs + rr + rho) / (rs + rr - rho)), m.
double ShapiroDelay(V3 satellite, V3 receiver);

}  // namespace gnss::models
