// The Global Mapping Function (GMF) of the troposphere's hydrostatic and wet
// delays: Boehm, Niell, Tregoning and Schuh (2006), Geophys. Res. Lett. 33,
// L07304, doi:10.1029/2005GL025545; IERS Conventions (2010) sec. 9.2. The
// continued-fraction a coefficients from degree-and-order-9 spherical
// harmonics of latitude and longitude (mean and annual amplitude), b and c as
// Niell's, and Niell's (1996) height correction of the hydrostatic function.
// Adapted to C++ from the IERS Conventions software routine GMF (J. Boehm,
// 2005; B. E. Stetzler, 2009; IERS Conventions Center, 2008): the
// coefficients unchanged, the Legendre functions by the same closed form,
// the site's a coefficients computed once and then mapped to any elevation
// (GmfMap), which the IERS routine does in one call. This is not the IERS
// Conventions software and is neither distributed nor endorsed by the IERS
// Conventions Center.
#pragma once

namespace gnss::models {

struct GmfSite {
    double ah = 0, bh = 0, ch = 0;  // hydrostatic continued fraction
    double aw = 0, bw = 0, cw = 0;  // wet
    double heightKm = 0;            // for the height correction
};

// The coefficients at a site (latitude and longitude in radians, height in
// metres) on a modified Julian date.
GmfSite GmfAt(double mjd, double lat, double lon, double height);

// The hydrostatic and wet mapping functions at an elevation (radians).
void GmfMap(const GmfSite& s, double elevation, double& hydrostatic, double& wet);

}  // namespace gnss::models
