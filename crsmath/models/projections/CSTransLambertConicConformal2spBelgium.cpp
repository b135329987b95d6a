/*
 * Projects onto a conformal cone with two standard parallels, working from the sine of the
 * latitude. The constructor fixes the cone constant and radii, the forward path turns t into a
 * radius for coneToGrid, and the inverse rebuilds t from the radius and refines the latitude from
 * it. Both directions depend on the same n_, F_ and rF_.
 */
#include "CSTransLambertConicConformal2spBelgium.h"

namespace SpacialReferencing {

using namespace projmath;

// ---------------------------------------------------------------- Belgium

CSTransLambertConicConformal2spBelgium::CSTransLambertConicConformal2spBelgium(double latFalseOrigin, double lonFalseOrigin,
                                                                               double lat1, double lat2,
                                                                               double eastingFalseOrigin,
                                                                               double northingFalseOrigin, double a, double f,
                                                                               double primeMeridian)
    : FalseOriginProjection(latFalseOrigin, lonFalseOrigin, lat1, lat2, eastingFalseOrigin, northingFalseOrigin, a, f,
                            primeMeridian) {
    const double m1 = parallelRadiusRatio(e2_, lat1), m2 = parallelRadiusRatio(e2_, lat2);
    const double t1 = t(std::sin(lat1)), t2 = t(std::sin(lat2));
    // Needs two different parallels, as equal ones make both logarithms zero.
    n_ = std::log(m1 / m2) / std::log(t1 / t2);
    F_ = m1 / (n_ * std::pow(t1, n_));
    rF_ = a * F_ * std::pow(t(std::sin(latF_)), n_);
}

// tan(pi/4 - phi/2) ((1 + e s)/(1 - e s))^(e/2) from s = sin phi; 0 at the pole.
double CSTransLambertConicConformal2spBelgium::t(double s) const {
    // This is the square of t, which needs no tangent because (1 - s) / (1 + s) equals tan^2(pi/4
    // - phi/2).
    const double g = std::pow((1 + e_ * s) / (1 - e_ * s), e_) * (1 - s) / (1 + s);
    return g > 1e-15 ? std::sqrt(g) : 0;
}

bool CSTransLambertConicConformal2spBelgium::project(double lat, double lon, double& north, double& east) const {
    const double s = std::sin(lat);
    // Refuses points within about 1.4e-6 rad, or 0.3 arc seconds, of either pole.
    if (std::fabs(std::fabs(s) - 1) < 1e-12) return false;
    coneToGrid(a_ * F_ * std::pow(t(s), n_), n_, rF_, lon, north, east);
    return true;
}

bool CSTransLambertConicConformal2spBelgium::unproject(double north, double east, double& lat, double& lon) const {
    const double g = rF_ - (north - nf_);
    const double dE = east - ef_;
    double r = std::hypot(dE, g);
    // F_ has the sign of n_, so this keeps the argument of the logarithm below positive.
    if (n_ < 0) r = -r;
    const double theta = std::atan2(dE, g);
    const double tp = std::exp(std::log(r / (a_ * F_)) / n_);
    // Exact for a sphere; on the ellipsoid it is the starting value for the refinement.
    double phi = kHalfPi - 2 * std::atan(tp);
    if (std::fabs(phi) > 1e-12) {
        phi = refineLatitude(phi, 1e-12, 20, [&](double p) { return latitudeStepFromT(e_, tp, p); });
    }
    lat = phi;
    // copysign picks the nearer pole, so one test covers both; there the longitude is arbitrary
    // and lonF_ is returned.
    lon = std::fabs(phi - std::copysign(kHalfPi, phi)) <= 1e-9 ? lonF_ : theta / n_ + lonF_;
    return true;
}

}  // namespace SpacialReferencing
