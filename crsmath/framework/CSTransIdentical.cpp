#include "CSTransIdentical.h"

namespace SpacialReferencing {

bool CSTransIdentical::forward(double x, double y, double z, double* ox, double* oy, double* oz) {
    if (!valid) return false;
    *ox = x, *oy = y, *oz = z;
    return true;
}

bool CSTransIdentical::inverse(double x, double y, double z, double* ox, double* oy, double* oz) {
    return forward(x, y, z, ox, oy, oz);
}

bool CSTransNone::forward(double x, double y, double z, double* ox, double* oy, double* oz) {
    if (!valid) return false;
    *ox = x, *oy = y, *oz = z;
    return false;
}

bool CSTransNone::inverse(double x, double y, double z, double* ox, double* oy, double* oz) {
    return forward(x, y, z, ox, oy, oz);
}

}  // namespace SpacialReferencing
