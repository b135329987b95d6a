// The phase centre's variation on its grid: see PhaseCentre.h.
#include "gnss/models/PhaseCentre.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace gnss::models {

double PhaseCentreVariation(std::span<const double> grid, double step, double angle) {
    if (grid.empty() || step <= 0) return 0;
    const double x = std::max(0.0, angle) / step;
    const size_t i = static_cast<size_t>(std::floor(x));
    if (i + 1 >= grid.size()) return grid.back();
    const double f = x - static_cast<double>(i);
    return grid[i] * (1 - f) + grid[i + 1] * f;
}

}  // namespace gnss::models
