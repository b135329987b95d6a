/*
 * Adds a fixed offset to the height in forward and takes it off in inverse; an undefined height is
 * refused, with all three coordinates handed back as given.
 */
#include "CSTransVerticalOffset.h"

namespace SpacialReferencing {

bool CSTransVerticalOffset::forward(double x, double y, double z, double* ox, double* oy, double* oz) {
    if (!valid) return false;
    *ox = x, *oy = y, *oz = z;
    if (isUndefined(z)) return false;
    *oz = z + offset_;
    return true;
}

bool CSTransVerticalOffset::inverse(double x, double y, double z, double* ox, double* oy, double* oz) {
    if (!valid) return false;
    *ox = x, *oy = y, *oz = z;
    if (isUndefined(z)) return false;
    *oz = z - offset_;
    return true;
}

}  // namespace SpacialReferencing
