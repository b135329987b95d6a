// The phase centre of an antenna, receiver or satellite, as calibrations
// (ANTEX, NGS ANTINFO) give it per band: a mean offset from the reference
// point (receivers: north, east, up; satellites: x, y, z of the body frame;
// m) and its variation by zenith (a satellite's nadir) angle on a grid of
// fixed step from 0 (m).
#pragma once

#include "gnss/models/Vector3.h"

#include <span>

namespace gnss::models {

// The variation at an angle (degrees): linear between the grid's nodes
// `step` degrees apart, the last node's value past the grid, 0 without a
// grid; a negative angle counts as 0.
double PhaseCentreVariation(std::span<const double> grid, double step, double angleDeg);

// The combination a o1 + b o2 of two bands' offsets (the ionosphere-free
// phase centre with a, b of the ionosphere-free combination).
inline V3 CombinedOffset(const double (&o1)[3], const double (&o2)[3], double a, double b) {
    return {a * o1[0] + b * o2[0], a * o1[1] + b * o2[1], a * o1[2] + b * o2[2]};
}

}  // namespace gnss::models
