// Sub-grid choice and bilinear interpolation of NTv2 latitude and longitude
// shifts: the finest sub-grid holding the point wins; optionally a point up to
// one cell outside takes the nearest edge. Angles in radians, east positive.
#pragma once

#include <cstdint>
#include <vector>

#include "CSTransNtv2.h"

namespace SpacialReferencing {

// Sort order of sub-grids: smaller cells (latitude times longitude step) first.
bool ntv2FinerFirst(const Ntv2SubGrid& a, const Ntv2SubGrid& b);
// The same order for the sub-grids of a velocity grid.
bool velocityGridFinerFirst(const Ntv2SubGrid& a, const Ntv2SubGrid& b);

// Shifts at (phi, lambda) from the sub-grids of the mapped NTv2 file (in the
// finer-first order); false, outputs untouched, when no sub-grid holds the point
// (or, extrapolating, none lies within one cell of it).
bool ntv2Interpolate(const std::uint8_t* file, const std::vector<Ntv2SubGrid>& grids, double* latitudeShift,
                     double* longitudeShift, bool extrapolate, double phi, double lambda);

}  // namespace SpacialReferencing
