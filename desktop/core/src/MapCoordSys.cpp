#include "core/MapCoordSys.h"

#include <cmath>
#include <numbers>

namespace qvx {

namespace {
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kDegToRad = std::numbers::pi / 180.0;
constexpr double kFalseEasting = 50000.0;
constexpr int kLatitudeIterations = 20;  // fixed: no convergence test per vertex
}  // namespace

TQVX_MapCoordSys::TQVX_MapCoordSys() {
    const long double b = a_ - a_ / 298.257223563L;
    e2_ = (a_ * a_ - b * b) / (a_ * a_);
    e_ = std::sqrt(e2_);
    SetOrigin(0, 0);
}

double TQVX_MapCoordSys::ConformalLatitude(double phi) const {
    const double s = std::sin(phi);
    if (s == 1.0) return phi;
    const double e = static_cast<double>(e_);
    return 2.0 * std::atan(std::sqrt(((1.0 + s) / (1.0 - s)) * std::pow((1.0 - e * s) / (1.0 + e * s), e))) -
           std::numbers::pi / 2.0;
}

void TQVX_MapCoordSys::SetOrigin(double latitude, double longitude) {
    phi0_ = latitude * kDegToRad;
    lambda0_ = longitude * kDegToRad;
    sinPhi0_ = std::sin(phi0_);
    cosPhi0_ = std::cos(phi0_);
    // The origin's conformal latitude is computed without the pole test.
    const double s = static_cast<double>(sinPhi0_);
    const double e = static_cast<double>(e_);
    chi0_ = 2.0 * std::atan(std::sqrt(((1.0 + s) / (1.0 - s)) * std::pow((1.0 - e * s) / (1.0 + e * s), e))) -
            std::numbers::pi / 2.0;
    sinChi0_ = std::sin(chi0_);
    cosChi0_ = std::cos(chi0_);
    const double m0 = static_cast<double>(cosPhi0_ / std::sqrt(1.0L - e2_ * sinPhi0_ * sinPhi0_));
    twoAm0_ = 2.0 * static_cast<double>(a_) * m0;
}

double TQVX_MapCoordSys::OriginLatitude() const { return static_cast<double>(phi0_) * kRadToDeg; }
double TQVX_MapCoordSys::OriginLongitude() const { return static_cast<double>(lambda0_) * kRadToDeg; }

void TQVX_MapCoordSys::ToMap(double latitude, double longitude, double& northing, double& easting) const {
    const double chi = ConformalLatitude(latitude * kDegToRad);
    const double dl = longitude * kDegToRad - static_cast<double>(lambda0_);
    const double sinChi = std::sin(chi), cosChi = std::cos(chi);
    const double cosDl = std::cos(dl);
    const double A = twoAm0_ / (cosChi0_ * (1.0 + sinChi0_ * sinChi + cosChi0_ * cosChi * cosDl));
    easting = A * cosChi * std::sin(dl) + kFalseEasting;
    northing = A * (cosChi0_ * sinChi - sinChi0_ * cosChi * cosDl);
}

void TQVX_MapCoordSys::FromMap(double northing, double easting, double& latitude, double& longitude) const {
    const double x = easting - kFalseEasting;
    const double y = northing;
    const double rho = std::hypot(x, y);
    double chi = chi0_;
    double lambda = static_cast<double>(lambda0_);
    if (rho != 0.0) {
        const double c = 2.0 * std::atan(rho * cosChi0_ / twoAm0_);
        const double sinC = std::sin(c), cosC = std::cos(c);
        chi = std::asin(cosC * sinChi0_ + y * sinC * cosChi0_ / rho);
        // Two-argument arctangent: points beyond a quarter turn from the
        // origin keep their side of the origin meridian.
        lambda += std::atan2(x * sinC, rho * cosChi0_ * cosC - y * sinChi0_ * sinC);
    }
    const double e = static_cast<double>(e_);
    const double t = std::tan(std::numbers::pi / 4.0 + chi / 2.0);
    double phi = chi;
    for (int i = 0; i < kLatitudeIterations; ++i) {
        const double es = e * std::sin(phi);
        phi = 2.0 * std::atan(t * std::pow((1.0 + es) / (1.0 - es), e / 2.0)) - std::numbers::pi / 2.0;
    }
    latitude = phi * kRadToDeg;
    longitude = lambda * kRadToDeg;
}

}  // namespace qvx
