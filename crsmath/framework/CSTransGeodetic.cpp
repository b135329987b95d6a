/*
 * Converts between earth-centred and geodetic coordinates on one ellipsoid. The forward and
 * inverse methods only test valid, leaving the outputs unwritten when it is false, and pass on to
 * toGeodetic and toCartesian, which HelmertSteps calls directly. Longitudes outside count from
 * lambda0_: it is added on the way to Cartesian and subtracted on the way back.
 */
#include "CSTransGeodetic.h"

#include <cmath>

#include "NumericRoutines.h"
#include "utils/Geodetic.h"

namespace SpacialReferencing {

// The squared eccentricity follows from the flattening: f = 0.1 gives 0.2 - 0.01 = 0.19.
CSTransGeodetic::CSTransGeodetic(double semiMajorAxis, double flattening, double primeMeridian)
    : a_(semiMajorAxis), f_(flattening), lambda0_(primeMeridian), e2_(2 * flattening - flattening * flattening) {}

double CSTransGeodetic::primeVerticalRadius(double phi) const {
    const double s = std::sin(phi);
    return a_ / std::sqrt(1 - e2_ * s * s);
}

// Gives a(1 - e2) at the equator and meets primeVerticalRadius at the poles, where both are a /
// sqrt(1 - e2).
double CSTransGeodetic::meridianRadius(double phi) const {
    const double s = std::sin(phi);
    return a_ * (1 - e2_) / std::pow(1 - e2_ * s * s, 1.5);
}

void CSTransGeodetic::toCartesian(double phi, double lambda, double h, double* x, double* y, double* z) const {
    const geodetic::Cartesian c =
        geodetic::Ellipsoid(a_, f_).GeodeticToEcef(clampLatitude(phi), normalizeAngle(lambda + lambda0_), h);
    *x = c.x;
    *y = c.y;
    *z = c.z;
}

void CSTransGeodetic::toGeodetic(double x, double y, double z, double* phi, double* lambda, double* h) const {
    const geodetic::Geodetic g = geodetic::Ellipsoid(a_, f_).EcefToGeodetic(x, y, z);
    *phi = clampLatitude(g.lat);
    *lambda = normalizeAngle(g.lon - lambda0_);
    *h = g.h;
}

bool CSTransGeodetic::forward(double x, double y, double z, double* ox, double* oy, double* oz) {
    if (!valid) return false;
    toGeodetic(x, y, z, ox, oy, oz);
    return true;
}

bool CSTransGeodetic::inverse(double x, double y, double z, double* ox, double* oy, double* oz) {
    if (!valid) return false;
    toCartesian(x, y, z, ox, oy, oz);
    return true;
}

}  // namespace SpacialReferencing
