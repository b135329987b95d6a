/*
 * Projects with equal area by replacing the ellipsoid with a sphere of the same surface, through
 * the function q of latitude, and also offers a plain version for a true sphere. The constructors
 * work out the constants of the origin once, and both directions then choose a polar or a general
 * formula by comparing lat0_ with the pole on its own side. The ellipsoidal inverse recovers q
 * from the plane in closed form and then iterates to turn q into a latitude.
 */
#include "CSTransLambertAzimuthalEqualArea.h"

namespace SpacialReferencing {

using namespace projmath;

// ---------------------------------------------------------------- ellipsoidal

CSTransLambertAzimuthalEqualArea::CSTransLambertAzimuthalEqualArea(double lat0, double lon0, double falseEasting,
                                                                   double falseNorthing, double a, double f, double primeMeridian)
    : lat0_(lat0), lon0_(lon0), fe_(falseEasting), fn_(falseNorthing), a_(a), f_(f), pm_(primeMeridian) {
    e2_ = eccentricitySquared(f);
    e_ = std::sqrt(e2_);
    const double s0 = std::sin(lat0);
    const double q0 = e_ == 0 ? 2 : q(lat0);
    // The value of q at the north pole; dividing q by it gives the sine of the authalic latitude.
    qp_ = e_ == 0 ? 2 : (1 - e2_) * (1 / (1 - e2_) - (1 / (2 * e_)) * std::log((1 - e_) / (1 + e_)));
    const double m1 = std::cos(lat0) / std::sqrt(1 - e2_ * s0 * s0);
    // Radius of the sphere that has the same area as the ellipsoid.
    rq_ = a * std::sqrt(qp_ / 2);
    sinB1_ = q0 / qp_;
    cosB1_ = std::sqrt(1 - sinB1_ * sinB1_);
    // Scales the axes so that the map is true to shape at the origin. For a polar origin cosB1_ is
    // practically zero and d_ has no useful value, so the polar branches do not read it.
    d_ = a * m1 / (rq_ * cosB1_);
    // Selects the pole that lat0 is compared with: +1 tests against 90 degrees, -1 against -90
    // degrees.
    sigma_ = lat0 >= 0 ? 1.0 : -1.0;
}

double CSTransLambertAzimuthalEqualArea::q(double phi) const {
    const double s = std::sin(phi);
    return (1 - e2_) * (s / (1 - e2_ * s * s) - (1 / (2 * e_)) * std::log((1 - e_ * s) / (1 + e_ * s)));
}

bool CSTransLambertAzimuthalEqualArea::project(double lat, double lon, double& north, double& east) const {
    const double dl = normalizeAngle(lon - lon0_);
    const double qv = q(lat);
    if (std::fabs(lat0_ - sigma_ * kHalfPi) < 1e-11) {
        // The radius is zero at the pole of origin, where sigma_ * qv equals qp_, and grows
        // towards the opposite pole.
        const double rho = a_ * std::sqrt(qp_ - sigma_ * qv);
        // The lon0_ meridian runs down the map from a north pole origin and up the map from a
        // south pole origin.
        north = fn_ - sigma_ * rho * std::cos(dl);
        east = fe_ + rho * std::sin(dl);
        return true;
    }
    const double sb = qv / qp_;
    const double cb = std::sqrt(1 - sb * sb);
    // On the equator sinB1_ is 0, cosB1_ is 1 and d_ is a_ / rq_, so the general formula shortens
    // to this one.
    if (std::fabs(lat0_) < 1e-11) {
        const double B = std::sqrt(2 / (1 + cb * std::cos(dl)));
        north = fn_ + B * (rq_ * rq_ / a_) * sb;
        east = fe_ + B * a_ * cb * std::sin(dl);
        return true;
    }
    // The denominator is one plus the cosine of the angular distance from the origin: it is 2 at
    // the origin itself, which gives B = rq_.
    const double B = rq_ * std::sqrt(2 / (1 + sinB1_ * sb + cosB1_ * cb * std::cos(dl)));
    north = fn_ + (B / d_) * (cosB1_ * sb - sinB1_ * cb * std::cos(dl));
    east = fe_ + B * d_ * cb * std::sin(dl);
    return true;
}

bool CSTransLambertAzimuthalEqualArea::unproject(double north, double east, double& lat, double& lon) const {
    const double dE = east - fe_, dN = north - fn_;
    double qv;
    const bool polar = std::fabs(lat0_ - sigma_ * kHalfPi) <= 1e-10;
    if (!polar) {
        const double rho = std::hypot(dE / d_, d_ * dN);
        // This close to the origin the direction is meaningless and the division by rho below
        // would break down.
        if (rho < 0.0001) {
            lat = lat0_;
            lon = lon0_;
            return true;
        }
        // A chord of length rho on the authalic sphere spans the angle ce. The clamp treats points
        // outside the map disc of radius 2 * rq_ as lying on its edge.
        const double ce = 2 * std::asin(clampUnit(rho / (2 * rq_)));
        const double sce = std::sin(ce), cce = std::cos(ce);
        qv = qp_ * (cce * sinB1_ + d_ * dN * sce * cosB1_ / rho);
        // The two-argument arc tangent keeps points more than a quarter turn
        // from the origin in their own half-plane.
        lon = lon0_ + std::atan2(dE * sce, d_ * rho * cosB1_ * cce - d_ * d_ * dN * sinB1_ * sce);
        if (std::fabs(qv - qp_) < 1e-10) {
            lat = std::copysign(kHalfPi, qv);
            return true;
        }
    } else {
        // Solves the forward radius, rho squared = a squared * (qp_ - sigma_ * q), for q.
        qv = sigma_ * (qp_ - (dE * dE + dN * dN) / (a_ * a_));
        lon = normalizeAngle(lon0_ + std::atan2(dE, -sigma_ * dN));
    }
    // On a sphere q is 2 sin(phi), so this is the spherical latitude, close enough to start the
    // refinement.
    double phi = std::asin(clampUnit(qv / 2));
    if (std::fabs(phi) > 1e-11) {
        for (int i = 0; i < kMaxProjectionIterations; ++i) {
            const double s = std::sin(phi);
            const double w = 1 - e2_ * s * s;
            // A Newton step on q(phi) = qv; the factor in front is the inverse of the slope of q /
            // (1 - e2_).
            const double step =
                (w * w / (2 * std::cos(phi))) * (qv / (1 - e2_) - s / w + (1 / (2 * e_)) * std::log((1 - e_ * s) / (1 + e_ * s)));
            phi += step;
            if (!(std::fabs(step) > 1e-11)) break;
        }
    }
    lat = phi;
    return true;
}

// ---------------------------------------------------------------- spherical

CSTransLambertAzimuthalEqualAreaSpherical::CSTransLambertAzimuthalEqualAreaSpherical(double lat0, double lon0,
                                                                                     double falseEasting, double falseNorthing,
                                                                                     double a, double f, double primeMeridian)
    : lat0_(lat0), lon0_(lon0), fe_(falseEasting), fn_(falseNorthing), a_(a), f_(f), pm_(primeMeridian) {
    sin0_ = std::sin(lat0);
    cos0_ = std::cos(lat0);
    sigma_ = lat0 >= 0 ? 1.0 : -1.0;
}

bool CSTransLambertAzimuthalEqualAreaSpherical::project(double lat, double lon, double& north, double& east) const {
    const double dl = normalizeAngle(lon - lon0_);
    if (!(std::fabs(lat0_ - sigma_ * kHalfPi) < 1e-11)) {
        // Equals 1 at the origin and grows with distance, which offsets the shrinking of radial
        // lengths to keep areas equal.
        const double k = std::sqrt(2 / (1 + sin0_ * std::sin(lat) + cos0_ * std::cos(lat) * std::cos(dl)));
        north = fn_ + a_ * k * (cos0_ * std::sin(lat) - sin0_ * std::cos(lat) * std::cos(dl));
        east = fe_ + a_ * k * std::cos(lat) * std::sin(dl);
    } else if (lat0_ > 0) {
        // Zero at the north pole; at the equator w = sin(45 degrees) = 0.7071, a radius of about
        // 1.414 a_.
        const double w = std::sin(kQuarterPi - lat / 2);
        north = fn_ - 2 * a_ * w * std::cos(dl);
        east = fe_ + 2 * a_ * w * std::sin(dl);
    } else {
        // The cosine is zero at latitude -90 degrees, which puts the south pole at the origin.
        const double w = std::cos(kQuarterPi - lat / 2);
        north = fn_ + 2 * a_ * w * std::cos(dl);
        east = fe_ + 2 * a_ * w * std::sin(dl);
    }
    return true;
}

bool CSTransLambertAzimuthalEqualAreaSpherical::unproject(double north, double east, double& lat, double& lon) const {
    const double dE = east - fe_, dN = north - fn_;
    const double rho = std::hypot(dE, dN);
    // Returns the origin before rho is used as a divisor.
    if (rho < 1e-11) {
        lat = lat0_;
        lon = lon0_;
        return true;
    }
    const double c = 2 * std::asin(clampUnit(rho / (2 * a_)));
    const double sc = std::sin(c), cc = std::cos(c);
    lat = std::asin(clampUnit(cc * sin0_ + dN * sc * cos0_ / rho));
    const bool polar = std::fabs(lat0_ - sigma_ * kHalfPi) <= 1e-11;
    // At a pole cos0_ vanishes and sc is a common factor, so the general form reduces to a plain
    // bearing whose sense depends on the hemisphere.
    const double l = polar ? std::atan2(dE, -sigma_ * dN) : std::atan2(dE * sc, rho * cos0_ * cc - dN * sin0_ * sc);
    lon = normalizeAngle(lon0_ + l);
    return true;
}

}  // namespace SpacialReferencing
