// The World Magnetic Model behind the flat export WMM_GeoMag: the main field
// and its secular variation at a point and a date, in nT and degrees, from
// WMM2020 (2020.0 to 2025.0) or WMM2025 (2025.0 to 2030.0), each of degree
// and order 12, the model chosen by the date. The models are built once and
// never change; each call keeps its time-adjusted coefficients to itself, so
// calls may overlap and give the results of one call at a time. Dates outside
// both models get no answer rather than an extrapolated guess.
#pragma once

#include <array>

#include "geophysics/WmmCoefficientFile.h"

namespace SpacialReferencing {

class WorldMagneticModel {
public:
    // The built-in model whose five years hold the date (WMM2025 from 2025.0
    // on, WMM2020 before); outside both, the newest, whose elements() then
    // answers NaN.
    static const WorldMagneticModel& forDate(double date);

    // The fourteen elements of WMMtype_GeoMagneticElements, in its order; all
    // NaN outside the model's domain (below).
    void elements(double latitudeDeg, double longitudeDeg, double heightM, double date, double out[14]) const;
    // The first of them, the declination, without the rates: elements()'s to the bit.
    double declination(double latitudeDeg, double longitudeDeg, double heightM, double date) const;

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
    WorldMagneticModel(double epoch, const double* mainField, const double* secularVariation);
    template <bool kRates>
    void synthesise(double latitudeDeg, double longitudeDeg, double heightM, double date, double out[14]) const;
    void legendre(double sinC, double cosC, std::array<double, kWmmTerms>& P, std::array<double, kWmmTerms>& dP) const;
    template <bool kRates>
    void poleEast(const std::array<double, kWmmTerms>& g, const std::array<double, kWmmTerms>& h,
                  const std::array<double, kWmmDegree + 1>& qPow, double sinM1, double cosM1, double sinC, double& fieldY,
                  double& rateY) const;

    double epoch_;
    std::array<double, kWmmTerms> g_{}, h_{}, gRate_{}, hRate_{};
    // Schmidt semi-normalisation factors and the recursion constants
    // ((n-1)² - m²)/((2n-1)(2n-3)) of the associated Legendre functions.
    std::array<double, kWmmTerms> schmidt_{}, recursion_{};
};

}  // namespace SpacialReferencing
