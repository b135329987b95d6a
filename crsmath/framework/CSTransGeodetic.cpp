#include "CSTransGeodetic.h"

#include <cmath>
#include <numbers>

#include "NumericRoutines.h"

namespace SpacialReferencing {

CSTransGeodetic::CSTransGeodetic(double semiMajorAxis, double flattening, double primeMeridian)
    : a_(semiMajorAxis),
      b_(semiMajorAxis * (1 - flattening)),
      f_(flattening),
      lambda0_(primeMeridian),
      e2_(2 * flattening - flattening * flattening) {}

double CSTransGeodetic::primeVerticalRadius(double phi) const {
  const double s = std::sin(phi);
  return a_ / std::sqrt(1 - e2_ * s * s);
}

double CSTransGeodetic::meridianRadius(double phi) const {
  const double s = std::sin(phi);
  return a_ * (1 - e2_) / std::pow(1 - e2_ * s * s, 1.5);
}

void CSTransGeodetic::toCartesian(double phi, double lambda, double h, double* x, double* y,
                                  double* z) const {
  phi = clampLatitude(phi);
  const double lam = normalizeAngle(lambda + lambda0_);
  const double sphi = std::sin(phi), cphi = std::cos(phi);
  const double n = a_ / std::sqrt(1 - e2_ * sphi * sphi);
  *x = (n + h) * cphi * std::cos(lam);
  *y = (n + h) * cphi * std::sin(lam);
  *z = (h + (1 - e2_) * n) * sphi;
}

void CSTransGeodetic::toGeodetic(double x, double y, double z, double* phi, double* lambda,
                                 double* h) const {
  constexpr double kHalfPi = std::numbers::pi / 2;
  const double p = std::sqrt(x * x + y * y);
  const double b = std::signbit(z) ? -b_ : b_;
  if (p == 0) {
    *phi = std::copysign(kHalfPi, z);
    *lambda = 0;
    *h = std::fabs(z) - b_;
    return;
  }
  const double E = (b * (z + b) / a_ - a_) / p;
  const double F = (b * (z - b) / a_ + a_) / p;
  const double P = 4 * (E * F + 1) / 3;
  const double Q = 2 * (E * E - F * F);
  const double D = P * P * P + Q * Q;
  double v;
  if (D >= 0) {
    const double w = std::sqrt(D) + Q;
    const double s = std::cbrt(w);  // the real cube root, sign kept
    v = P / s - s;
    v = -(v * v * v + 2 * Q) / (3 * P);
  } else {
    v = 2 * std::sqrt(-P) * std::cos(std::acos(Q / (P * std::sqrt(-P))) / 3);
  }
  const double G = (std::sqrt(E * E + v) + E) / 2;
  const double t = std::sqrt(G * G + (F - v * G) / (2 * G - E)) - G;
  const double q = (1 - t * t) * a_ / (2 * b * t);
  double latitude = std::atan(q);
  if (p < 0.01 * std::fabs(z)) {
    // Close to the axis the closed form loses digits to cancellation (a
    // centimetre from the pole it is off by 1e-9 rad); two fixed-point steps,
    // which contract fastest exactly there, restore full precision.
    for (int i = 0; i < 2; ++i) {
      const double s = std::sin(latitude);
      const double w = std::sqrt(1 - e2_ * s * s);
      const double n = a_ / w;
      const double height = p * std::cos(latitude) + z * s - a_ * w;
      latitude = std::atan2(z, p * (1 - e2_ * n / (n + height)));
    }
    const double s = std::sin(latitude);
    *h = p * std::cos(latitude) + z * s - a_ * std::sqrt(1 - e2_ * s * s);
  } else {
    // cos and sin of atan(q), without calling them.
    const double c = 1 / std::sqrt(1 + q * q);
    *h = (p - a_ * t) * c + (z - b) * q * c;
  }
  *lambda = normalizeAngle(std::atan2(y, x) - lambda0_);
  *phi = clampLatitude(latitude);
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
