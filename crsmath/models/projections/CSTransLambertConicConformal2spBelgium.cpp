#include "CSTransLambertConicConformal2spBelgium.h"

namespace SpacialReferencing {

using namespace projmath;

// ---------------------------------------------------------------- Belgium

CSTransLambertConicConformal2spBelgium::CSTransLambertConicConformal2spBelgium(
    double latFalseOrigin, double lonFalseOrigin, double lat1, double lat2,
    double eastingFalseOrigin, double northingFalseOrigin, double a, double f,
    double primeMeridian)
    : FalseOriginProjection(latFalseOrigin, lonFalseOrigin, lat1, lat2, eastingFalseOrigin,
                            northingFalseOrigin, a, f, primeMeridian) {
  const double m1 = parallelRadiusRatio(e2_, lat1), m2 = parallelRadiusRatio(e2_, lat2);
  const double t1 = t(std::sin(lat1)), t2 = t(std::sin(lat2));
  n_ = std::log(m1 / m2) / std::log(t1 / t2);
  F_ = m1 / (n_ * std::pow(t1, n_));
  rF_ = a * F_ * std::pow(t(std::sin(latF_)), n_);
}

// tan(pi/4 - phi/2) ((1 + e s)/(1 - e s))^(e/2) from s = sin phi; 0 at the pole.
double CSTransLambertConicConformal2spBelgium::t(double s) const {
  const double g = std::pow((1 + e_ * s) / (1 - e_ * s), e_) * (1 - s) / (1 + s);
  return g > 1e-15 ? std::sqrt(g) : 0;
}

bool CSTransLambertConicConformal2spBelgium::project(double lat, double lon, double& north,
                                                     double& east) const {
  const double s = std::sin(lat);
  if (std::fabs(std::fabs(s) - 1) < 1e-12) return false;
  coneToGrid(a_ * F_ * std::pow(t(s), n_), n_, rF_, lon, north, east);
  return true;
}

bool CSTransLambertConicConformal2spBelgium::unproject(double north, double east, double& lat,
                                                       double& lon) const {
  const double g = rF_ - (north - nf_);
  const double dE = east - ef_;
  double r = std::hypot(dE, g);
  if (n_ < 0) r = -r;
  const double theta = std::atan2(dE, g);
  const double tp = std::exp(std::log(r / (a_ * F_)) / n_);
  double phi = kHalfPi - 2 * std::atan(tp);
  if (std::fabs(phi) > 1e-12) {
    phi = refineLatitude(phi, 1e-12, 20, [&](double p) { return latitudeStepFromT(e_, tp, p); });
  }
  lat = phi;
  lon = std::fabs(phi - std::copysign(kHalfPi, phi)) <= 1e-9 ? lonF_ : theta / n_ + lonF_;
  return true;
}

// ---------------------------------------------------------------- modified Krovak

void krovakModifiedCorrection(double x, double y, double& dx, double& dy) {
  // EPSG method Krovak Modified: the S-JTSK/05 coefficients.
  constexpr double C1 = 0.02946529277, C2 = 0.02515965696, C3 = 1.193845912e-7,
                   C4 = -4.668270147e-7, C5 = 9.233980362e-12, C6 = 1.523735715e-12,
                   C7 = 1.696780024e-18, C8 = 4.408314235e-18, C9 = -8.331083518e-24,
                   C10 = -3.689471323e-24;
  const double xr = x - 1089000, yr = y - 654000;
  const double x2 = xr * xr, y2 = yr * yr;
  dx = C1 + C3 * xr - C4 * yr - 2 * C6 * xr * yr + C5 * (x2 - y2) + C7 * xr * (x2 - 3 * y2) -
       C8 * yr * (3 * x2 - y2) + 4 * C9 * xr * yr * (x2 - y2) + C10 * (x2 * x2 + y2 * y2 - 6 * x2 * y2);
  dy = C2 + C3 * yr + C4 * xr + 2 * C5 * xr * yr + C6 * (x2 - y2) + C8 * xr * (x2 - 3 * y2) +
       C7 * yr * (3 * x2 - y2) - 4 * C10 * xr * yr * (x2 - y2) + C9 * (x2 * x2 + y2 * y2 - 6 * x2 * y2);
}

bool CSTransKrovakObliqueConicConformalV2::project(double lat, double lon, double& south,
                                                   double& west) const {
  if (core_.n == 0) return false;
  double xp, yp;
  if (!core_.project(lat, lon, xp, yp)) return false;
  double dx, dy;
  krovakModifiedCorrection(xp, yp, dx, dy);
  south = xp - dx + n0_;
  west = yp - dy + e0_;
  return true;
}

bool CSTransKrovakObliqueConicConformalV2::unproject(double south, double west, double& lat,
                                                     double& lon) const {
  if (core_.n == 0) return false;
  const double x = south - n0_, y = west - e0_;
  double dx, dy;
  krovakModifiedCorrection(x, y, dx, dy);
  return core_.unproject(x + dx, y + dy, lat, lon, true);
}

}  // namespace SpacialReferencing
