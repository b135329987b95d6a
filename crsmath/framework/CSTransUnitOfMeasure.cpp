/*
 * Scales and shifts each axis on its own. The constructor prepares the inverse factors, and one
 * unusable axis marks the whole step invalid, after which forward and inverse return false without
 * writing their outputs.
 */
#include "CSTransUnitOfMeasure.h"

#include <cmath>

namespace SpacialReferencing {

CSTransUnitOfMeasure::CSTransUnitOfMeasure(double kx, double ky, double kz, double ox, double oy, double oz)
    : k_{kx, ky, kz}, o_{ox, oy, oz} {
    for (int i = 0; i < 3; ++i) {
        invK_[i] = 1 / k_[i];
        // Factor 2 and offset 10 give 0.5 and -5, so 3 becomes 16 and returns as 3.
        invO_[i] = -o_[i] / k_[i];
        // A factor that is 0 or not finite has no inverse: no usable step.
        if (!std::isfinite(k_[i]) || k_[i] == 0 || !std::isfinite(o_[i])) valid = false;
    }
}

bool CSTransUnitOfMeasure::forward(double x, double y, double z, double* ox, double* oy, double* oz) {
    if (!valid) return false;
    *ox = k_[0] * x + o_[0], *oy = k_[1] * y + o_[1], *oz = k_[2] * z + o_[2];
    return true;
}

bool CSTransUnitOfMeasure::inverse(double x, double y, double z, double* ox, double* oy, double* oz) {
    if (!valid) return false;
    *ox = invK_[0] * x + invO_[0], *oy = invK_[1] * y + invO_[1], *oz = invK_[2] * z + invO_[2];
    return true;
}

}  // namespace SpacialReferencing
