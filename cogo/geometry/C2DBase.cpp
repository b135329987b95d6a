#include "C2DBase.h"

#include <cmath>

double C2DGrid::Snap(double v) noexcept {
    // The quotient is formed in double precision on purpose: 0.00015 falls a
    // little short of 1.5 grid steps and snaps down, as stored data expects.
    const double n = std::floor(std::fabs(v) / s_gridSize + 0.5);
    return v < 0 ? -n * s_gridSize : n * s_gridSize;
}
