// The displacements of a site by the solid Earth tide, ocean tide loading
// and the pole tide. Earth-fixed vectors in metres, GPS seconds.
#pragma once

#include "gnss/models/Vector3.h"

namespace gnss::models {

// The displacement of a site by the solid Earth tide at GPS time t, IERS
// Conventions (2010), sec. 7.1.1: step 1 in phase, degree 2 with the
// latitude dependence of h2 and l2 (eq. 7.5) and degree 3 (eq. 7.6), the
// out-of-phase terms of the diurnal and semidiurnal bands (eq. 7.10, 7.11)
// and the latitude dependence of l(1) (eq. 7.12); step 2, the frequency
// dependence of the Love numbers (Tables 7.3a and 7.3b). Of the Sun and the
// Moon, in the conventional tide-free system (the permanent tide left in).
V3 SolidTide(V3 site, V3 sun, V3 moon, double gpsSeconds);

// The constituents of ocean tide loading, in the order of a BLQ file: M2 S2
// N2 K2 K1 O1 P1 Q1 Mf Mm Ssa.
inline constexpr int kOceanLoadingConstituents = 11;

// The displacement of a site by ocean tide loading at GPS time t (IERS
// Conventions 2010, sec. 7.1.2, eq. 7.1): the eleven constituents of a BLQ
// station (amplitudes in m and phase lags in degrees, [0] radial (up),
// [1] west, [2] south), each A f cos(chi + u - phi), chi the constituent's
// Doodson argument from the Delaunay arguments (eq. 5.43) at UT with TT
// centuries and the Cartwright-Tayler phase convention (diurnals +90
// degrees, those of negative potential amplitude O1, P1, Q1 -90), f and u
// the nodal factor and angle of the Moon's node (Pugh 1987, Tides, Surges
// and Mean Sea-Level, table 4.3). The Conventions' routine HARDISP adds some
// 330 smaller harmonics by interpolating the admittance; they reach a few
// tenths of a millimetre (see the test against its published case).
V3 OceanLoading(const double (&amplitude)[3][kOceanLoadingConstituents], const double (&phase)[3][kOceanLoadingConstituents],
                V3 site, double gpsSeconds);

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

}  // namespace gnss::models
