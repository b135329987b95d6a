/*
 * Converts between latitude and longitude in degrees and plane coordinates with an oblique
 * stereographic projection of an ellipsoid. The constructor reduces the ellipsoid and origin to a
 * sphere radius, an exponent and a few constants, which Forward and Inverse then only read.
 * TQVX_ProjectionManager fills these from a coordinate system and overwrites the caller's two
 * values in place.
 */
#include "coordsys/legacy/ProjectionManager.h"

#include <cmath>
#include <limits>

namespace qvx {

namespace {
constexpr double kD2R = M_PI / 180.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double W(double phi, double e, double n) {
    const double s = std::sin(phi);
    const double sa = (1 + s) / (1 - s), sb = (1 - e * s) / (1 + e * s);
    return std::pow(sa * std::pow(sb, e), n);
}
}  // namespace

ObliqueStereographic::ObliqueStereographic(double a, double b, double lat0, double lon0, double k0, double fe, double fn,
                                           double tolerance)
    : fe_(fe), fn_(fn), tolerance_(tolerance) {
    e2_ = (a * a - b * b) / (a * a);
    e_ = std::sqrt(e2_);
    const double phi0 = lat0 * kD2R, s0 = std::sin(phi0), c0 = std::cos(phi0);
    n_ = std::sqrt(1 + e2_ * c0 * c0 * c0 * c0 / (1 - e2_));
    const double rho0 = a * (1 - e2_) / std::pow(1 - e2_ * s0 * s0, 1.5);
    const double nu0 = a / std::sqrt(1 - e2_ * s0 * s0);
    // Twice the radius of the sphere fitted at the origin, scaled by k0. Forward and Inverse both
    // use it in this doubled form.
    r2k0_ = 2 * std::sqrt(rho0 * nu0) * k0;
    const double w1 = W(phi0, e_, n_);
    const double sinChi00 = (w1 - 1) / (w1 + 1);
    // As w1 is (1 + sinChi00) / (1 - sinChi00), c_ * w1 equals (n_ + s0) / (n_ - s0), so the sine
    // of chi0_ comes out as s0 / n_.
    c_ = (n_ + s0) * (1 - sinChi00) / ((n_ - s0) * (1 + sinChi00));
    chi0_ = std::asin((c_ * w1 - 1) / (c_ * w1 + 1));
    lambda0_ = lon0 * kD2R;
}

bool ObliqueStereographic::Forward(double lat, double lon, double& n, double& e) const {
    n = e = kNaN;
    if (!std::isfinite(lat) || !std::isfinite(lon) || std::fabs(lat) > 90) return false;
    const double phi = lat * kD2R, lambda = lon * kD2R;
    const double L = n_ * (lambda - lambda0_) + lambda0_;
    const double w = c_ * W(phi, e_, n_);
    const double chi = std::asin((w - 1) / (w + 1));
    const double dl = L - lambda0_;
    const double B = 1 + std::sin(chi) * std::sin(chi0_) + std::cos(chi) * std::cos(chi0_) * std::cos(dl);
    // Written as a negated test so that a NaN B is refused as well.
    if (!(B > 0)) return false;  // the antipode of the origin
    n = fn_ + r2k0_ * (std::sin(chi) * std::cos(chi0_) - std::cos(chi) * std::sin(chi0_) * std::cos(dl)) / B;
    e = fe_ + r2k0_ * std::cos(chi) * std::sin(dl) / B;
    return std::isfinite(n) && std::isfinite(e);
}

bool ObliqueStereographic::Inverse(double N, double E, double& lat, double& lon) const {
    lat = lon = kNaN;
    if (!std::isfinite(N) || !std::isfinite(E)) return false;
    const double g = r2k0_ * std::tan(M_PI / 4 - chi0_ / 2);
    const double h = 2 * r2k0_ * std::tan(chi0_) + g;
    const double i = std::atan((E - fe_) / (h + (N - fn_)));
    const double j = std::atan((E - fe_) / (g - (N - fn_))) - i;
    const double chi = chi0_ + 2 * std::atan(((N - fn_) - (E - fe_) * std::tan(j / 2)) / r2k0_);
    const double L = j + 2 * i + lambda0_;
    const double lambda = (L - lambda0_) / n_ + lambda0_;
    // The sphere latitude chi is taken back to the isometric latitude on the ellipsoid by undoing
    // c_ and n_.
    const double psi = 0.5 * std::log((1 + std::sin(chi)) / (c_ * (1 - std::sin(chi)))) / n_;
    // This start value is exact for a sphere; the loop corrects it for the eccentricity.
    double phi = 2 * std::atan(std::exp(psi)) - M_PI / 2;
    // Bounded: a point the method cannot invert ends as NaN, never loops.
    bool converged = false;
    for (int it = 0; it < 50 && std::isfinite(phi); ++it) {
        const double s = std::sin(phi);
        const double psiI = std::log(std::tan(phi / 2 + M_PI / 4) * std::pow((1 - e_ * s) / (1 + e_ * s), e_ / 2));
        // Newton step: psiI is the isometric latitude of the current phi, and its difference from
        // psi is divided by the derivative. The tolerance is compared in radians.
        const double next = phi - (psiI - psi) * std::cos(phi) * (1 - e2_ * s * s) / (1 - e2_);
        const bool done = std::fabs(next - phi) <= tolerance_;
        phi = next;
        if (done) {
            converged = true;
            break;
        }
    }
    if (!converged || !std::isfinite(phi) || !std::isfinite(lambda)) return false;
    lat = phi / kD2R;
    lon = lambda / kD2R;
    return true;
}

TQVX_ProjectionManager::TQVX_ProjectionManager(const TQVX_CoordSys& s)
    : systemId_(s.ID),
      os_(s.Datum().Ellipsoid.A, s.Datum().Ellipsoid.SemiMinorAxis(), s.LAT0, s.L0, s.ScaleFactor, s.FalseEasting,
          s.FalseNorthing) {}

// On return lat holds the northing and lon the easting. The inputs are lost even when the call
// fails, so a caller that needs them keeps a copy.
bool TQVX_ProjectionManager::Forward(double& lat, double& lon) const {
    double n, e;
    const bool ok = os_.Forward(lat, lon, n, e);
    lat = n;
    lon = e;
    return ok;
}

bool TQVX_ProjectionManager::Inverse(double& n, double& e) const {
    double lat, lon;
    const bool ok = os_.Inverse(n, e, lat, lon);
    n = lat;
    e = lon;
    return ok;
}

}  // namespace qvx
