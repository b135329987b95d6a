#include "script/CSTransScript.h"

#include "TransformListReader.h"

namespace SpacialReferencing {

namespace {

bool passThrough(bool valid, double x, double y, double z, double* ox, double* oy, double* oz) {
    if (!valid) return false;
    *ox = x;
    *oy = y;
    *oz = z;
    return !isUndefined(x) && !isUndefined(y) && !isUndefined(z);
}

const TransformElementRegistrar kScriptElement{
    "MDL_SCRIPT", [](const ElementAttributes& a) -> TransPtr { return std::make_unique<CSTransScript>(a.text("PAR_SCRIPT")); }};

}  // namespace

bool CSTransScript::forward(double x, double y, double z, double* ox, double* oy, double* oz) {
    return passThrough(valid, x, y, z, ox, oy, oz);
}

bool CSTransScript::inverse(double x, double y, double z, double* ox, double* oy, double* oz) {
    return passThrough(valid, x, y, z, ox, oy, oz);
}

}  // namespace SpacialReferencing
