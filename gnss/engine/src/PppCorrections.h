// The models precise point positioning applies to undifferenced ranges:
// the Sun and the Moon, solid Earth tides, satellite attitude and eclipses,
// phase wind-up and the relativistic path delay. Earth-fixed vectors in
// metres, GPS seconds.
#pragma once

#include "EngineModel.h"
#include "gnss/files/Blq.h"

namespace mzb::detail {

inline V3 Add(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 Scale(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline V3 Unit(V3 a) { return Scale(a, 1 / Len(a)); }

// The Sun's and the Moon's positions in the Earth-fixed frame at GPS time
// t: Montenbruck & Gill (2000), Satellite Orbits, sec. 3.3.2 (the Sun to
// about 0.01 degree, the Moon to a few hundredths), turned by the
// Greenwich mean sidereal time (IAU 1982) with UT1 taken as UTC; polar
// motion and nutation are left out (below 1e-4 rad, a tenth of a
// millimetre of tide).
void SunMoon(double gpsSeconds, V3& sun, V3& moon);

// GPS - UTC, s, at GPS time t (the leap seconds since 1980).
double GpsMinusUtc(double gpsSeconds);

// The displacement of a site by the solid Earth tide at GPS time t, IERS
// Conventions (2010), sec. 7.1.1: step 1 in phase, degree 2 with the
// latitude dependence of h2 and l2 (eq. 7.5) and degree 3 (eq. 7.6), the
// out-of-phase terms of the diurnal and semidiurnal bands (eq. 7.10, 7.11)
// and the latitude dependence of l(1) (eq. 7.12); step 2, the frequency
// dependence of the Love numbers (Tables 7.3a and 7.3b). Of the Sun and the
// Moon, in the conventional tide-free system (the permanent tide left in).
V3 SolidTide(V3 site, V3 sun, V3 moon, double gpsSeconds);

// The displacement of a site by ocean tide loading at GPS time t (IERS
// Conventions 2010, sec. 7.1.2, eq. 7.1): the eleven constituents of a BLQ
// station, each A f cos(chi + u - phi), chi the constituent's Doodson
// argument from the Delaunay arguments (eq. 5.43) at UT with TT centuries
// and the Cartwright-Tayler phase convention (diurnals +90 degrees, those of
// negative potential amplitude O1, P1, Q1 -90), f and u the nodal factor and
// angle of the Moon's node (Pugh 1987, Tides, Surges and Mean Sea-Level,
// table 4.3). The Conventions' routine HARDISP adds some 330 smaller
// harmonics by interpolating the admittance; they reach a few tenths of a
// millimetre (see the test against its published case).
V3 OceanLoading(const gnss::files::BlqStation& station, V3 site, double gpsSeconds);

// The secular pole of the IERS (Conventions 2010 sec. 7.1.4 as updated in
// 2018: xs = 55.0 + 1.677 (t - 2000), ys = 320.5 + 3.460 (t - 2000) mas,
// t in years), arcsec.
void SecularPole(double gpsSeconds, double& xs, double& ys);

// The displacement of a site by the pole tide (IERS 2010, eq. 7.26): the
// pole's offset from the secular pole, m1 = xp - xs, m2 = -(yp - ys) in
// arcsec, gives S_r = -33 sin 2 theta (m1 cos l + m2 sin l), S_theta = -9
// cos 2 theta (m1 cos l + m2 sin l), S_l = 9 cos theta (m1 sin l - m2 cos
// l) mm, theta the colatitude, l the longitude. xp, yp in arcsec.
V3 PoleTide(V3 site, double gpsSeconds, double xp, double yp);

// A satellite's nominal attitude (Kouba 2009, A guide to using IGS
// products, sec. 2.1.2): z toward the Earth's centre, y along z x (the
// direction to the Sun), x completing the right-handed frame.
struct Attitude {
    V3 x, y, z;
};
Attitude NominalAttitude(V3 satellite, V3 sun);

// Whether a satellite is in the Earth's shadow, as a cylinder of the
// Earth's equatorial radius behind it from the Sun (Kouba 2009, sec. 2.1.2:
// the shadow's penumbra is a few minutes of a GPS orbit).
bool InEarthShadow(V3 satellite, V3 sun);

// The carrier phase wind-up (cycles) of a right-hand circularly polarised
// signal (Wu et al. 1993, Manuscripta Geodaetica 18:91; Kouba 2009, sec.
// 2.2.5): the angle between the satellite's and the receiver's effective
// dipoles, D' = x' - k (k.x') - k x y' and D = x - k (k.x) + k x y, k the
// unit vector from the satellite to the receiver, x', y' the satellite's
// body axes and x, y the receiver's north and west. `previous` the last
// value of the same arc (cycles), to keep it continuous.
double WindUp(V3 satellite, V3 receiver, const Attitude& sat, V3 north, V3 west, double previous);

// The relativistic path delay of a signal (Shapiro effect; IERS Conventions
// 2010, eq. 11.17, the Earth's term): 2 GM / c^2 ln((rs + rr + rho) / (rs + rr - rho)), m.
double ShapiroDelay(V3 satellite, V3 receiver);

}  // namespace mzb::detail
