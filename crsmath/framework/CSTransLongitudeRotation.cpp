#include "CSTransLongitudeRotation.h"

#include <cmath>

#include "NumericRoutines.h"
#include "TransformListReader.h"

namespace SpacialReferencing {

namespace {

// The geoid adapters the candidate listing writes rotate longitudes between
// prime meridians with this element.
const TransformElementRegistrar kLongitudeRotation{
    "MDL_LONGITUDE_ROTATION", [](const ElementAttributes& a) -> TransPtr {
        return std::make_unique<CSTransLongitudeRotation>(a.number("PAR_LONGITUDE_OFFSET"));
    }};

}  // namespace

CSTransLongitudeRotation::CSTransLongitudeRotation(double offset) : offset_(offset) { valid = std::isfinite(offset); }

bool CSTransLongitudeRotation::rotate(double x, double y, double z, double offset, double* ox, double* oy, double* oz) const {
    if (!valid || !std::isfinite(x) || !std::isfinite(y)) {
        *ox = *oy = *oz = kUndefined;
        return false;
    }
    *ox = x;
    *oy = normalizeAngle(y + offset);
    *oz = z;
    return true;
}

bool CSTransLongitudeRotation::forward(double x, double y, double z, double* ox, double* oy, double* oz) {
    return rotate(x, y, z, offset_, ox, oy, oz);
}

bool CSTransLongitudeRotation::inverse(double x, double y, double z, double* ox, double* oy, double* oz) {
    return rotate(x, y, z, -offset_, ox, oy, oz);
}

}  // namespace SpacialReferencing
