// The frame every map projection shares: the common steps of forward and
// inverse (validity, pass-through of the height, undefined and NaN inputs),
// clone and create. Angles are radians; lengths are in the unit of the
// semi-major axis. Projection objects are immutable and thread-safe.
#pragma once

#include <cmath>
#include <numbers>

#include "CSTransBase.h"
#include "NumericRoutines.h"

namespace SpacialReferencing {

// Bound of every iterative refinement whose published form has none: far
// more than any point inside a projection's domain needs, small enough that
// a hopeless input costs microseconds.
inline constexpr int kMaxProjectionIterations = 50;

// Every class keeps its construction parameters, also those it stores and
// does not apply (the prime meridian of most classes); those are marked
// [[maybe_unused]].
//
// Derived is a concrete projection class with:
//   bool parametersUsable() const;                      // class guard, before the NaN test
//   bool project(double lat, double lon, double& north, double& east) const;
//   bool unproject(double north, double east, double& lat, double& lon) const;
//   static CSTransBase* createDefault();                // all parameters 0
// Any NaN input (the library's undefined marker or any other pattern) fails
// with the outputs equal to the inputs, so no NaN reaches an iteration.
template <class Derived>
class ProjectionObject : public CSTransBaseExt {
 public:
  bool forward(double x, double y, double z, double* ox, double* oy, double* oz) override {
    return run(x, y, z, ox, oy, oz, true);
  }
  bool inverse(double x, double y, double z, double* ox, double* oy, double* oz) override {
    return run(x, y, z, ox, oy, oz, false);
  }
  CSTransBase* clone() const override {
    return makeTrans<Derived>(static_cast<const Derived&>(*this));
  }
  CSTransBase* create() const override { return Derived::createDefault(); }

  // Defaults of the hooks a class may replace.
  bool parametersUsable() const { return true; }
  static constexpr bool kTestsHeight = false;

 private:
  bool run(double x, double y, double z, double* ox, double* oy, double* oz, bool fwd) const {
    if (!valid) return false;
    *ox = x;
    *oy = y;
    *oz = z;
    const auto& self = static_cast<const Derived&>(*this);
    if (!self.parametersUsable()) return false;
    if (std::isnan(x) || std::isnan(y)) return false;
    if (Derived::kTestsHeight && std::isnan(z)) return false;
    double a = 0, b = 0;
    try {
      if (!(fwd ? self.project(x, y, a, b) : self.unproject(x, y, a, b))) return false;
    } catch (...) {
      return false;
    }
    *ox = a;
    *oy = b;
    return true;
  }
};

namespace projmath {

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kHalfPi = std::numbers::pi / 2;
inline constexpr double kQuarterPi = std::numbers::pi / 4;
inline constexpr double kDegree = std::numbers::pi / 180;

// Squared first eccentricity from the flattening.
inline double eccentricitySquared(double f) { return f * (2 - f); }

// Latitude whose t-function is t, to a tolerance of the caller's; false when
// the refinement has not settled after maxIterations steps.
inline bool latitudeFromT(double e, double t, double tolerance, int maxIterations, double& phi) {
  phi = kHalfPi - 2 * std::atan(t);
  for (int i = 0; i < maxIterations; ++i) {
    const double s = e * std::sin(phi);
    const double next = kHalfPi - 2 * std::atan(t * std::pow((1 - s) / (1 + s), e / 2));
    const double change = std::fabs(next - phi);
    phi = next;
    if (change <= tolerance) return true;
  }
  return false;
}

// Geodetic latitude from the conformal latitude chi by the fixed-point form
// phi = 2 atan(tan(pi/4 + chi/2) ((1 + e sin phi)/(1 - e sin phi))^(e/2)) - pi/2.
inline double latitudeFromConformal(double e, double chi, double tolerance) {
  double phi = chi;
  const double tc = std::tan(kQuarterPi + chi / 2);
  for (int i = 0; i < kMaxProjectionIterations; ++i) {
    const double s = e * std::sin(phi);
    const double next = 2 * std::atan(tc * std::pow((1 + s) / (1 - s), e / 2)) - kHalfPi;
    const double change = std::fabs(next - phi);
    phi = next;
    if (!(change > tolerance)) break;
  }
  return phi;
}

// Geodetic latitude from the conformal latitude by the series in the third
// flattening n to order 6 (error of order n^7: 1e-17 rad for the Earth's
// ellipsoids). The same root as the fixed-point refinement, in one step;
// flattenings beyond 1/100 fall back to the refinement.
class ConformalLatitudeSeries {
 public:
  explicit ConformalLatitudeSeries(double f) {
    const double n = f / (2 - f), n2 = n * n, n3 = n2 * n, n4 = n3 * n, n5 = n4 * n, n6 = n5 * n;
    usable_ = f >= 0 && f <= 0.01;
    e_ = std::sqrt(f * (2 - f));
    d_[0] = 2 * n - 2 * n2 / 3 - 2 * n3 + 116 * n4 / 45 + 26 * n5 / 45 - 2854 * n6 / 675;
    d_[1] = 7 * n2 / 3 - 8 * n3 / 5 - 227 * n4 / 45 + 2704 * n5 / 315 + 2323 * n6 / 945;
    d_[2] = 56 * n3 / 15 - 136 * n4 / 35 - 1262 * n5 / 105 + 73814 * n6 / 2835;
    d_[3] = 4279 * n4 / 630 - 332 * n5 / 35 - 399572 * n6 / 14175;
    d_[4] = 4174 * n5 / 315 - 144838 * n6 / 6237;
    d_[5] = 601676 * n6 / 22275;
  }
  // Latitude whose conformal t-function is t (t = tan(pi/4 - chi/2)).
  double latitudeFromT(double t, double tolerance) const {
    const double chi = kHalfPi - 2 * std::atan(t);
    if (!usable_) return latitudeFromConformal(e_, chi, tolerance);
    // Clenshaw summation of sum d_k sin(2 k chi).
    const double x = 2 * chi, c2 = 2 * std::cos(x);
    double b1 = 0, b2 = 0;
    for (int k = 5; k >= 0; --k) {
      const double b0 = d_[k] + c2 * b1 - b2;
      b2 = b1;
      b1 = b0;
    }
    return chi + b1 * std::sin(x);
  }

 private:
  double d_[6];
  double e_;
  bool usable_;
};

// m(phi) = cos phi / sqrt(1 - e^2 sin^2 phi).
inline double parallelRadiusRatio(double e2, double phi) {
  const double s = std::sin(phi);
  return std::cos(phi) / std::sqrt(1 - e2 * s * s);
}

// A value clamped into [-1, 1] (asin and acos arguments that round past 1).
inline double clampUnit(double v) { return v > 1 ? 1 : (v < -1 ? -1 : v); }

}  // namespace projmath
}  // namespace SpacialReferencing
