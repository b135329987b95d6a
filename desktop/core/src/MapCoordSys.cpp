#include "core/MapCoordSys.h"

#include <algorithm>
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

void TQVX_MapCoordSys::SetOrigin(double latitude, double longitude) {
    phi0_ = latitude * kDegToRad;
    lambda0_ = longitude * kDegToRad;
    const long double sinPhi0 = std::sin(phi0_);
    const long double cosPhi0 = std::cos(phi0_);
    // The origin's conformal latitude is computed without the pole test.
    const double s = static_cast<double>(sinPhi0);
    const double e = static_cast<double>(e_);
    const double chi0 =
        2.0 * std::atan(std::sqrt(((1.0 + s) / (1.0 - s)) * std::pow((1.0 - e * s) / (1.0 + e * s), e))) - std::numbers::pi / 2.0;
    sinChi0_ = std::sin(chi0);
    cosChi0_ = std::cos(chi0);
    const double m0 = static_cast<double>(cosPhi0 / std::sqrt(1.0L - e2_ * sinPhi0 * sinPhi0));
    twoAm0_ = 2.0 * static_cast<double>(a_) * m0;
    const double e2 = static_cast<double>(e2_);
    series_[0] = e2 / 2 + 5 * e2 * e2 / 24 + e2 * e2 * e2 / 12 + 13 * e2 * e2 * e2 * e2 / 360;
    series_[1] = 7 * e2 * e2 / 48 + 29 * e2 * e2 * e2 / 240 + 811 * e2 * e2 * e2 * e2 / 11520;
    series_[2] = 7 * e2 * e2 * e2 / 120 + 81 * e2 * e2 * e2 * e2 / 1120;
    series_[3] = 4279 * e2 * e2 * e2 * e2 / 161280;
}

double TQVX_MapCoordSys::OriginLatitude() const { return static_cast<double>(phi0_) * kRadToDeg; }
double TQVX_MapCoordSys::OriginLongitude() const { return static_cast<double>(lambda0_) * kRadToDeg; }

// The conformal latitude through the isometric latitude psi:
// sin chi = tanh(psi), psi = atanh(sin phi) - e * atanh(e * sin phi); the same
// value as 2 atan(sqrt(...)) - pi/2 without a power or an arctangent per vertex.
void TQVX_MapCoordSys::ToMap(double latitude, double longitude, double& northing, double& easting) const {
    const double e = static_cast<double>(e_);
    const double s = std::sin(latitude * kDegToRad);
    double sinChi = s, cosChi = std::cos(latitude * kDegToRad);
    if (s != 1.0 && s != -1.0) {
        sinChi = std::tanh(std::atanh(s) - e * std::atanh(e * s));
        cosChi = std::sqrt((1.0 - sinChi) * (1.0 + sinChi));
    }
    const double dl = longitude * kDegToRad - static_cast<double>(lambda0_);
    const double cosDl = std::cos(dl);
    const double A = twoAm0_ / (cosChi0_ * (1.0 + sinChi0_ * sinChi + cosChi0_ * cosChi * cosDl));
    easting = A * cosChi * std::sin(dl) + kFalseEasting;
    northing = A * (cosChi0_ * sinChi - sinChi0_ * cosChi * cosDl);
}

void TQVX_MapCoordSys::FromMap(double northing, double easting, double& latitude, double& longitude) const {
    const double x = easting - kFalseEasting;
    const double y = northing;
    const double rho = std::hypot(x, y);
    double sinChi = sinChi0_;
    double lambda = static_cast<double>(lambda0_);
    if (rho != 0.0) {
        const double c = 2.0 * std::atan(rho * cosChi0_ / twoAm0_);
        const double sinC = std::sin(c), cosC = std::cos(c);
        sinChi = std::clamp(cosC * sinChi0_ + y * sinC * cosChi0_ / rho, -1.0, 1.0);
        // Two-argument arctangent: points beyond a quarter turn from the
        // origin keep their side of the origin meridian.
        lambda += std::atan2(x * sinC, rho * cosChi0_ * cosC - y * sinChi0_ * sinC);
    }
    // The latitude of the conformal latitude: the fixed point of
    // phi = 2 atan(tan(pi/4 + chi/2) ((1 + e sin phi) / (1 - e sin phi))^(e/2)) - pi/2,
    // iterated on sin phi (at most 20 steps) from the series of the inverse
    // (to e^8), and taken out of the isometric latitude, which stays well
    // conditioned near the poles.
    const double e = static_cast<double>(e_);
    const double psiChi = std::atanh(sinChi);
    const double chi = std::asin(sinChi);
    const double s2 = std::sin(2 * chi), c2 = std::cos(2 * chi);
    const double s4 = 2 * s2 * c2, c4 = c2 * c2 - s2 * s2;
    const double s6 = s4 * c2 + c4 * s2, s8 = 2 * s4 * c4;
    double s = std::sin(chi + series_[0] * s2 + series_[1] * s4 + series_[2] * s6 + series_[3] * s8);
    double psi = psiChi + e * std::atanh(e * s);
    for (int i = 0; i < kLatitudeIterations; ++i) {
        const double next = std::tanh(psi);
        if (next == s) break;  // every later step would repeat it
        s = next;
        psi = psiChi + e * std::atanh(e * s);
    }
    latitude = std::atan(std::sinh(psi)) * kRadToDeg;
    longitude = lambda * kRadToDeg;
}

}  // namespace qvx
