// The phase centre's variation on its grid: see PhaseCentre.h.
#include "gnss/models/PhaseCentre.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace gnss::models {

double PhaseCentreVariation(std::span<const double> grid, double step, double angle) {
    if (grid.empty() || step <= 0) return 0;
    const double x = std::max(0.0, angle) / step;
    // Past the last node (an infinite angle too, which no index holds).
    if (!(x < static_cast<double>(grid.size() - 1))) return grid.back();
    const size_t i = static_cast<size_t>(std::floor(x));
    const double f = x - static_cast<double>(i);
    return grid[i] * (1 - f) + grid[i + 1] * f;
}

double ReceiverRangeCorrection(const V3& neu, std::span<const double> grid, double step, double azimuth, double elevation) {
    const double ce = std::cos(elevation);
    const double los = neu.x * std::cos(azimuth) * ce + neu.y * std::sin(azimuth) * ce + neu.z * std::sin(elevation);
    constexpr double kDeg = std::numbers::pi / 180;
    return -los + PhaseCentreVariation(grid, step, 90.0 - elevation / kDeg);
}

}  // namespace gnss::models
