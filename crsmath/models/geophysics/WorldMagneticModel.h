// The World Magnetic Model 2020 (degree and order 12, epoch 2020.0) behind
// the flat export WMM_GeoMag: the main field and its secular variation at a
// point and a date, in nT and degrees. The model is built once and never
// changes; each call keeps its time-adjusted coefficients to itself, so calls
// may overlap and give the results of one call at a time. No newer model
// (WMM2025) is shipped: none is available from this system's packages, so
// dates after the model's five years get no answer rather than a guess.
#pragma once

#include <array>

#include "geophysics/WmmCoefficientFile.h"

namespace SpacialReferencing {

class WorldMagneticModel {
 public:
  // The built-in WMM2020 coefficients.
  static const WorldMagneticModel& instance();

  // The fourteen elements of WMMtype_GeoMagneticElements, in its order; all
  // NaN outside the model's domain (below).
  void elements(double latitudeDeg, double longitudeDeg, double heightM, double date,
                double out[14]) const;

  // The domain the model's report states: heights from 1 km below to 850 km
  // above the ellipsoid, dates of its five years from the epoch (a linear
  // extrapolation beyond them drifts by tenths of a degree a year, degrees
  // near the magnetic poles), latitudes within ±90°.
  static constexpr double kMinHeightM = -1000;
  static constexpr double kMaxHeightM = 850000;
  static constexpr double kValidYears = 5;
  double firstDate() const { return epoch_; }
  double lastDate() const { return epoch_ + kValidYears; }

 private:
  WorldMagneticModel();

  double epoch_ = 0;
  std::array<double, kWmmTerms> g_{}, h_{}, gRate_{}, hRate_{};
  // Schmidt semi-normalisation factors and the recursion constants
  // ((n-1)² - m²)/((2n-1)(2n-3)) of the associated Legendre functions.
  std::array<double, kWmmTerms> schmidt_{}, recursion_{};
};

}  // namespace SpacialReferencing
