/*
 * Shifts Krovak cone coordinates by a small polynomial and reverses the shift in the inverse. The
 * forward path projects onto the cone, evaluates the correction there, subtracts it and then adds
 * the stored offsets. The polynomial expects coordinates measured from the cone apex, so the
 * offsets must stay outside it.
 */
#include "CSTransKrovakModified.h"

namespace SpacialReferencing {

using namespace projmath;

void krovakModifiedCorrection(double x, double y, double& dx, double& dy) {
    // EPSG method Krovak Modified: the S-JTSK/05 coefficients.
    constexpr double C1 = 0.02946529277, C2 = 0.02515965696, C3 = 1.193845912e-7, C4 = -4.668270147e-7, C5 = 9.233980362e-12,
                     C6 = 1.523735715e-12, C7 = 1.696780024e-18, C8 = 4.408314235e-18, C9 = -8.331083518e-24,
                     C10 = -3.689471323e-24;
    // At the reference point itself only the constant terms remain: x = 1089000 and y = 654000
    // give dx = C1, about 0.029, and dy = C2, about 0.025.
    const double xr = x - 1089000, yr = y - 654000;
    const double x2 = xr * xr, y2 = yr * yr;
    dx = C1 + C3 * xr - C4 * yr - 2 * C6 * xr * yr + C5 * (x2 - y2) + C7 * xr * (x2 - 3 * y2) - C8 * yr * (3 * x2 - y2) +
         4 * C9 * xr * yr * (x2 - y2) + C10 * (x2 * x2 + y2 * y2 - 6 * x2 * y2);
    dy = C2 + C3 * yr + C4 * xr + 2 * C5 * xr * yr + C6 * (x2 - y2) + C8 * xr * (x2 - 3 * y2) + C7 * yr * (3 * x2 - y2) -
         4 * C10 * xr * yr * (x2 - y2) + C9 * (x2 * x2 + y2 * y2 - 6 * x2 * y2);
}

bool CSTransKrovakObliqueConicConformalV2::project(double lat, double lon, double& south, double& west) const {
    if (core_.n == 0) return false;
    double xp, yp;
    if (!core_.project(lat, lon, xp, yp)) return false;
    double dx, dy;
    krovakModifiedCorrection(xp, yp, dx, dy);
    south = xp - dx + n0_;
    west = yp - dy + e0_;
    return true;
}

bool CSTransKrovakObliqueConicConformalV2::unproject(double south, double west, double& lat, double& lon) const {
    if (core_.n == 0) return false;
    const double x = south - n0_, y = west - e0_;
    double dx, dy;
    // The shift is read at the corrected point instead of the cone point, which avoids an
    // iteration because it changes very slowly with position.
    krovakModifiedCorrection(x, y, dx, dy);
    return core_.unproject(x + dx, y + dy, lat, lon, true);
}

}  // namespace SpacialReferencing
