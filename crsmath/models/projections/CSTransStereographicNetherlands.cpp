/*
 * Carries latitude and longitude to the plane in two conformal steps, first from the ellipsoid to
 * a sphere fitted at the origin, then by stereographic projection of that sphere. Both classes
 * derive the sphere's constants once in their constructors; project and unproject only read them,
 * so both directions rest on the same values. On the way back the plane offset gives the point on
 * the sphere directly, but the geodetic latitude has no closed form and is found by iteration.
 */
#include "CSTransStereographicNetherlands.h"

namespace SpacialReferencing {

using namespace projmath;

namespace {
constexpr double kQuarter = 0.785398163397448279;
constexpr double kHalf = 1.5707963267948966;
}  // namespace

// ---------------------------------------------------------------- Netherlands

// The inverse hyperbolic tangent is taken as the odd function it is, so the
// class also serves origins and points south of the equator.
CSTransStereographicNetherlands::CSTransStereographicNetherlands(double lat0, double lon0, double k0, double falseEasting,
                                                                 double falseNorthing, double a, double f, double primeMeridian)
    : NaturalOriginProjection(lat0, lon0, k0, falseEasting, falseNorthing, a, f, primeMeridian) {
    const double s0 = std::sin(lat0), c0 = std::cos(lat0);
    b0_ = std::atan(std::sqrt((1 - e2_) / (1 - e2_ * s0 * s0)) * std::tan(lat0));
    cosB0_ = std::cos(b0_);
    sinB0_ = std::sin(b0_);
    // Geometric mean of the two principal radii of curvature at lat0, the value the other class
    // gets as sqrt(nu0 * rho0).
    r_ = a * std::sqrt(1 - e2_) / (1 - e2_ * s0 * s0);
    psi0_ = std::atanh(s0) - e_ * std::atanh(e_ * s0);
    n_ = std::sqrt(1 + e2_ * c0 * c0 * c0 * c0 / (1 - e2_));
    q0_ = std::log(std::tan(b0_ / 2 + kQuarter));
    // Ties the two isometric latitudes together so that lat0 maps to b0_; q0_, n_ and psi0_ must
    // be set before it.
    m_ = q0_ - n_ * psi0_;
}

bool CSTransStereographicNetherlands::project(double lat, double lon, double& north, double& east) const {
    const double s = std::sin(lat);
    const double q = n_ * (std::atanh(s) - e_ * std::atanh(e_ * s)) + m_;
    // At a pole atanh(s) is infinite, but exp then gives infinity or 0 and B still lands on plus
    // or minus 90 degrees.
    const double B = 2 * std::atan(std::exp(q)) - kHalf;
    // The difference is normalised before scaling because n_ times a full turn is not a full turn:
    // with n_ = 1.0005, 360 degrees would become 360.18.
    const double L = n_ * normalizeAngle(lon - lon0_);
    const double sl = std::sin(L / 2), sb = std::sin((B - b0_) / 2);
    // h is the squared sine of half the angular distance psi, so sqrt(h / (1 - h)) below is
    // tan(psi / 2). For psi = 60 degrees, h = 0.25, cosPsi = 0.5 and the root is 0.577.
    const double h = sl * sl * std::cos(B) * cosB0_ + sb * sb;
    const double cosPsi = (1 - h) - h;
    const double sinPsi = std::sqrt(1 - cosPsi * cosPsi);
    double sinA = 0, cosA = 1, r = 0;
    // At the origin the azimuth is undefined and its quotients would be 0/0; the defaults give the
    // false origin instead.
    if (sinPsi > 1.5e-10) {
        sinA = std::sin(L) * std::cos(B) / sinPsi;
        cosA = (std::sin(B) - sinB0_ * cosPsi) / (cosB0_ * sinPsi);
        r = 2 * r_ * k0_ * std::sqrt(h / (1 - h));
    }
    north = fn_ + r * cosA;
    east = fe_ + r * sinA;
    return true;
}

bool CSTransStereographicNetherlands::unproject(double north, double east, double& lat, double& lon) const {
    const double dN = north - fn_, dE = east - fe_;
    const double r = std::hypot(dN, dE);
    double cosA = 1, sinA = 0;
    if (r > 0) {
        cosA = dN / r;
        sinA = dE / r;
    }
    const double psi = 2 * std::atan(r / (2 * r_ * k0_));
    const double sinB = std::cos(psi) * sinB0_ + cosB0_ * cosA * std::sin(psi);
    const double L = std::asin(std::sin(psi) * sinA / std::cos(std::asin(clampUnit(sinB))));
    lon = lon0_ + L / n_;
    const double Q = (std::atanh(sinB) - m_) / n_;
    // The ellipsoidal term that project subtracts depends on the latitude sought, so it is added
    // back from the current phi until phi settles.
    lat = refineLatitude(0.0, 2e-11, 100, [&](double phi) {
        const double s = e_ * std::sin(phi);
        return 2 * std::atan(std::exp(Q + e_ * 0.5 * std::log((1 + s) / (1 - s)))) - kHalf;
    });
    return true;
}

// ---------------------------------------------------------------- double stereographic

CSTransDoubleStereographic::CSTransDoubleStereographic(double lat0, double lon0, double k0, double falseEasting,
                                                       double falseNorthing, double a, double f, double primeMeridian)
    : NaturalOriginProjection(lat0, lon0, k0, falseEasting, falseNorthing, a, f, primeMeridian) {
    const double s0 = std::sin(lat0), c0 = std::cos(lat0);
    const double w = 1 - e2_ * s0 * s0;
    const double nu0 = a / std::sqrt(w);
    const double rho0 = a * (1 - e2_) / std::pow(w, 1.5);
    r_ = std::sqrt(nu0 * rho0);
    n_ = std::sqrt(1 + e2_ * c0 * c0 * c0 * c0 / (1 - e2_));
    b0_ = std::asin(s0 / n_);
    // Chosen so that lat0 maps to b0_, which needs n_ and b0_ first; an equatorial origin gives 1.
    k_ = std::tan(b0_ / 2 + kQuarter) /
         std::pow(std::tan(lat0 / 2 + kQuarter) * std::pow((1 - e_ * s0) / (1 + e_ * s0), e_ / 2), n_);
    nLon0_ = n_ * lon0;
}

bool CSTransDoubleStereographic::project(double lat, double lon, double& north, double& east) const {
    const double L = n_ * normalizeAngle(lon - lon0_);
    const double s = std::sin(lat);
    const double w = std::pow(std::tan(lat / 2 + kQuarter) * std::pow((1 - e_ * s) / (1 + e_ * s), e_ / 2), n_);
    const double B = 2 * (std::atan(k_ * w) - kQuarter);
    const double sb0 = std::sin(b0_), cb0 = std::cos(b0_);
    // One plus the cosine of the angular distance from the origin, hence 2 at the origin itself.
    const double D = std::cos(B) * cb0 * std::cos(L) + std::sin(B) * sb0 + 1;
    north = fn_ + 2 * k0_ * r_ * (cb0 * std::sin(B) - std::cos(L) * std::cos(B) * sb0) / D;
    east = fe_ + 2 * k0_ * r_ * std::cos(B) * std::sin(L) / D;
    return true;
}

bool CSTransDoubleStereographic::unproject(double north, double east, double& lat, double& lon) const {
    // Dividing by k0_ here is why psi below uses 2 * r_ alone.
    const double x = (north - fn_) / k0_, y = (east - fe_) / k0_;
    const double rho = std::hypot(x, y);
    if (rho == 0) {
        lat = lat0_;
        lon = lon0_;
        return true;
    }
    const double psi = 2 * std::atan(rho / (2 * r_));
    const double xr = rho == 0 ? 0 : x / rho;
    const double yr = rho == 0 ? 1 : y / rho;
    const double B = std::asin(clampUnit(std::sin(b0_) * std::cos(psi) + std::cos(b0_) * std::sin(psi) * xr));
    const double L = std::asin(std::sin(psi) * yr / std::cos(B));
    lon = (nLon0_ + L) / n_;
    const double target = std::tan(B / 2 + kQuarter);
    double phi = B;
    // Newton's method on project's latitude equation, started from the sphere latitude, which lies
    // close to the geodetic one.
    for (int i = 0; i < kMaxProjectionIterations; ++i) {
        const double s = std::sin(phi);
        const double tq = std::tan(phi / 2 + kQuarter);
        const double l = std::pow((1 - e_ * s) / (1 + e_ * s), e_ / 2);
        const double base = tq * l;
        const double F = k_ * std::pow(base, n_) - target;
        const double cq = std::cos(phi / 2 + kQuarter);
        const double dF = n_ * k_ * std::pow(base, n_ - 1) * l * (0.5 / (cq * cq) - tq * e2_ * std::cos(phi) / (1 - e2_ * s * s));
        const double step = F / dF;
        phi -= step;
        // Tested after the step is applied; the negated comparison also ends the loop on NaN.
        if (!(std::fabs(step) > 4.84813681109536e-12)) break;
    }
    lat = phi;
    return true;
}

}  // namespace SpacialReferencing
