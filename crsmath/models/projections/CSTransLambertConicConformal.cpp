/*
 * Projects onto conformal cones through the isometric quantity t: the radius from the apex is a
 * power of t, and the angle at the apex is the longitude difference times the cone constant n. The
 * 1SP core returns its easting without the false easting, so the normal and west-orientated
 * classes differ only in how they apply it. The near-conformal class does not use t; it measures
 * the meridian arc from the origin latitude and stretches it with a cubic term.
 */
#include "CSTransLambertConicConformal.h"

namespace SpacialReferencing {

using namespace projmath;

// ---------------------------------------------------------------- 1SP and west-orientated

LambertConic1sp::LambertConic1sp(double lat0_, double lon0_, double k0_, double fe_, double fn_, double a_, double f_)
    : lat0(lat0_), lon0(lon0_), k0(k0_), fe(fe_), fn(fn_), a(a_), f(f_) {
    e2 = eccentricitySquared(f);
    e = std::sqrt(e2);
    n = std::sin(lat0);
    t0 = conformalT(e, lat0, n);
    // The cone constant is a divisor here, so lat0 = 0 gives no finite F; the owning classes check
    // coneUsable and mark themselves invalid.
    F = parallelRadiusRatio(e2, lat0) / (n * std::pow(t0, n));
    r0 = a * F * std::pow(t0, n) * k0;
}

void LambertConic1sp::project(double lat, double lon, double& north, double& dEast) const {
    const double t = conformalT(e, lat, std::sin(lat));
    const double r = t == 0 ? 0 : a * F * std::pow(t, n) * k0;
    // The difference is normalised before the scaling: n is not a whole number in general, so a
    // spare full turn would become a false rotation.
    const double theta = n * normalizeAngle(lon - lon0);
    // At the origin r = r0 and theta = 0, so north is exactly fn.
    north = fn + r0 - r * std::cos(theta);
    dEast = r * std::sin(theta);
}

void LambertConic1sp::unproject(double north, double dEast, double& lat, double& lon) const {
    double dE = dEast;
    double g = r0 - (north - fn);
    double r = std::hypot(dE, g);
    // A southern cone has negative n, F and r0. Flipping all three values gives atan2 the proper
    // quadrant and makes r / (a * F * k0) positive, as the fractional power needs.
    if (n < 0) {
        r = -r;
        dE = -dE;
        g = -g;
    }
    const double theta = g == 0 ? 0 : std::atan2(dE, g);
    lon = theta / n + lon0;
    const double t = r == 0 ? 0 : std::pow(r / (a * F * k0), 1 / n);
    const double phi = latitude.latitudeFromT(t, 1e-11);
    // All meridians meet at the pole, so the central one is reported.
    if (std::fabs(phi - kHalfPi) <= 1e-11) lon = lon0;
    lat = phi;
}

bool CSTransLambertConicConformal1sp::project(double lat, double lon, double& north, double& east) const {
    double dE;
    core_.project(lat, lon, north, dE);
    east = core_.fe + dE;
    return true;
}

bool CSTransLambertConicConformal1sp::unproject(double north, double east, double& lat, double& lon) const {
    core_.unproject(north, east - core_.fe, lat, lon);
    return true;
}

bool CSTransLambertConicConformalWestOrientated::project(double lat, double lon, double& north, double& west) const {
    double dE;
    core_.project(lat, lon, north, dE);
    // Westings grow as dE falls: with fe = 5000 and dE = -1000 the result is 6000.
    west = core_.fe - dE;
    return true;
}

bool CSTransLambertConicConformalWestOrientated::unproject(double north, double west, double& lat, double& lon) const {
    // The same subtraction is its own inverse: 5000 - 6000 gives back -1000.
    core_.unproject(north, core_.fe - west, lat, lon);
    return true;
}

// ---------------------------------------------------------------- 2SP

CSTransLambertConicConformal2sp::CSTransLambertConicConformal2sp(double latFalseOrigin, double lonFalseOrigin, double lat1,
                                                                 double lat2, double eastingFalseOrigin,
                                                                 double northingFalseOrigin, double a, double f,
                                                                 double primeMeridian)
    : FalseOriginProjection(latFalseOrigin, lonFalseOrigin, lat1, lat2, eastingFalseOrigin, northingFalseOrigin, a, f,
                            primeMeridian),
      latitude_(f) {
    const double m1 = parallelRadiusRatio(e2_, lat1), m2 = parallelRadiusRatio(e2_, lat2);
    const double t1 = conformalT(e_, lat1, std::sin(lat1));
    const double t2 = conformalT(e_, lat2, std::sin(lat2));
    const double tF = conformalT(e_, latF_, std::sin(latF_));
    // One standard parallel given twice is the tangent cone of the 1SP case.
    n_ = lat1 == lat2 ? std::sin(lat1) : (std::log(m1) - std::log(m2)) / (std::log(t1) - std::log(t2));
    // Either parallel would give the same F, because n_ is chosen to make the scale true on both.
    F_ = m1 / (n_ * std::pow(t1, n_));
    aF_ = a * F_;
    // Radius of the parallel through the false origin, from which northings are counted.
    rF_ = aF_ * std::pow(tF, n_);
    // Standard parallels symmetric about the equator make no cone.
    if (!(n_ != 0 && std::isfinite(n_) && std::isfinite(aF_) && std::isfinite(rF_))) valid = false;
}

bool CSTransLambertConicConformal2sp::project(double lat, double lon, double& north, double& east) const {
    coneToGrid(aF_ * std::pow(conformalT(e_, lat, std::sin(lat)), n_), n_, rF_, lon, north, east);
    return true;
}

bool CSTransLambertConicConformal2sp::unproject(double north, double east, double& lat, double& lon) const {
    const double dE = east - ef_;
    const double g = rF_ - (north - nf_);
    // Takes the sign of the cone constant, so that r / aF_ stays positive and theta is measured
    // from the central meridian on southern cones too.
    const double sigma = n_ < 0 ? -1.0 : 1.0;
    const double r = sigma * std::hypot(dE, g);
    // Within a millimetre of the apex the direction is only rounding noise, so the angle is set to
    // zero.
    const double theta = (std::fabs(g) < 0.001 && std::fabs(dE) < 0.001) ? 0 : std::atan2(sigma * dE, sigma * g);
    const double t = std::pow(r / aF_, 1 / n_);
    const double phi = latitude_.latitudeFromT(t, 1e-12);
    lat = phi;
    // Longitude is undefined at both poles and falls back to the central meridian; elsewhere it is
    // normalised.
    lon = std::fabs(std::fabs(phi) - kHalfPi) <= 1e-11 ? lonF_ : normalizeAngle(theta / n_ + lonF_);
    return true;
}

// ---------------------------------------------------------------- near-conformal

CSTransLambertConicNearConformal::CSTransLambertConicNearConformal(double lat0, double lon0, double k0, double falseEasting,
                                                                   double falseNorthing, double a, double f, double primeMeridian)
    : NaturalOriginProjection(lat0, lon0, k0, falseEasting, falseNorthing, a, f, primeMeridian) {
    const double e2 = eccentricitySquared(f);
    const double s = std::sin(lat0);
    const double nu0 = a / std::sqrt(1 - e2 * s * s);
    // Radius of curvature along the meridian, next to nu0 across it; their product sets the cubic
    // term A_.
    const double rho0 = nu0 * (1 - e2) / (1 - e2 * s * s);
    A_ = 1 / (6 * rho0 * nu0);
    // From here n is the third flattening, not a cone constant; the series below is the meridian
    // arc in its powers.
    const double n = f / (2 - f), n2 = n * n, n3 = n2 * n, n4 = n3 * n, n5 = n4 * n;
    cA_ = a * (1 - n + 5.0 / 4 * (n2 - n3) + 81.0 / 64 * (n4 - n5));
    cB_ = 1.5 * a * (n - n2 + 7.0 / 8 * (n3 - n4) + 55.0 / 64 * n5);
    cC_ = 15.0 / 16 * a * (n2 - n3 + 3.0 / 4 * (n4 - n5));
    cD_ = 35.0 / 48 * a * (n3 - n4 + 11.0 / 16 * n5);
    cE_ = 315.0 / 512 * a * (n4 - n5);
    s0_ = arc(lat0);
    r0_ = lat0 > 0 ? k0 * nu0 / std::tan(lat0) : -1;
}

double CSTransLambertConicNearConformal::arc(double phi) const {
    return cA_ * phi - cB_ * std::sin(2 * phi) + cC_ * std::sin(4 * phi) - cD_ * std::sin(6 * phi) + cE_ * std::sin(8 * phi);
}

double CSTransLambertConicNearConformal::arcDerivative(double phi) const {
    return cA_ - 2 * cB_ * std::cos(2 * phi) + 4 * cC_ * std::cos(4 * phi) - 6 * cD_ * std::cos(6 * phi) +
           8 * cE_ * std::cos(8 * phi);
}

bool CSTransLambertConicNearConformal::project(double lat, double lon, double& north, double& east) const {
    const double M = arc(lat) - s0_;
    // The cubic term brings the scale close to conformal. On an Earth-sized ellipsoid A_ is about
    // 4.1e-15, so M = 100 km is lengthened by about 4.1 m.
    const double Mp = k0_ * (M + A_ * M * M * M);
    const double r = r0_ - Mp;
    const double theta = normalizeAngle(lon - lon0_) * std::sin(lat0_);
    const double sh = std::sin(theta / 2);
    east = fe_ + r * std::sin(theta);
    // 2 * sin^2(theta / 2) equals 1 - cos(theta) but keeps its digits when theta is small.
    north = fn_ + Mp + 2 * r * sh * sh;
    return true;
}

bool CSTransLambertConicNearConformal::unproject(double north, double east, double& lat, double& lon) const {
    const double dE = east - fe_;
    const double g = r0_ - (north - fn_);
    const double theta = std::atan(dE / g);
    const double r = std::copysign(std::hypot(dE, g), lat0_);
    const double Mp = r0_ - r;
    double M = Mp;
    // Newton's method on the cubic, starting from M = Mp. As A_ is positive, the bracket in the
    // divisor is at least 1.
    for (int i = 0; i < 4; ++i) M += (Mp - k0_ * (A_ * M * M * M + M)) / (k0_ * (3 * A_ * M * M + 1));
    const double mt = M + s0_;
    double phi = lat0_ + M / cA_;
    // Solves arc(phi) = mt by moving the sine terms to the other side; one Newton step afterwards
    // removes what is left.
    for (int i = 0; i < 4; ++i)
        phi = (mt + cB_ * std::sin(2 * phi) - cC_ * std::sin(4 * phi) + cD_ * std::sin(6 * phi) - cE_ * std::sin(8 * phi)) / cA_;
    phi += (mt - arc(phi)) / arcDerivative(phi);
    lat = phi;
    // fmod keeps the sign, so one more turn at most is needed: 350 degrees becomes -10 and -190
    // becomes 170.
    double l = std::fmod(lon0_ + theta / std::sin(lat0_), 2 * kPi);
    if (std::fabs(l) > kPi) l -= std::copysign(2 * kPi, l);
    lon = l;
    return true;
}

}  // namespace SpacialReferencing
