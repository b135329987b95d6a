// The phase centre of an antenna, receiver or satellite, as calibrations
// (ANTEX, NGS ANTINFO) give it per band: a mean offset from the reference
// point (receivers: north, east, up; satellites: x, y, z of the body frame;
// m) and its variation by zenith (a satellite's nadir) angle on a grid of
// fixed step from 0 (m).
//
// Method: linear interpolation between the grid's nodes, as RTKLIB's
// interpvar; a receiver's correction of a range is -offset . line of sight +
// variation (Mader 1999, GPS Solutions 3:50; RTKLIB's antmodel).
// Limits: no azimuth dependence (NGS ANTINFO has none; of ANTEX only the
// NOAZI row is used).
// Accuracy: as the calibration (0.1 mm in ANTINFO, 0.01 mm in ANTEX); on
// every receiver antenna of the shipped ngs_abs.pcv, igs05.atx and the
// test data's ANTEX at elevations -5 to 95 degrees by 0.01, the correction
// agrees with numpy's interp of the same table and with RTKLIB's interpvar
// to 2e-13 mm (RTKLIB extrapolates above 90 degrees, this holds the node).
#pragma once

#include "gnss/models/Vector3.h"

#include <span>

namespace gnss::models {

// The variation at an angle (degrees): linear between the grid's nodes
// `step` degrees apart, the last node's value past the grid, 0 without a
// grid; a negative angle counts as 0.
double PhaseCentreVariation(std::span<const double> grid, double step, double angleDeg);

// The correction added to a computed range to a receiver antenna's
// reference point for a satellite at azimuth and elevation (radians): the
// mean phase centre `neu` (x north, y east, z up, m) projected on the line of
// sight, taken off, and the variation on the zenith-angle grid added.
double ReceiverRangeCorrection(const V3& neu, std::span<const double> grid, double step, double azimuth, double elevation);

// The combination a o1 + b o2 of two bands' offsets (the ionosphere-free
// phase centre with a, b of the ionosphere-free combination).
inline V3 CombinedOffset(const double (&o1)[3], const double (&o2)[3], double a, double b) {
    return {a * o1[0] + b * o2[0], a * o1[1] + b * o2[1], a * o1[2] + b * o2[2]};
}

}  // namespace gnss::models
