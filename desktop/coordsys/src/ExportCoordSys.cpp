#include "coordsys/ExportCoordSys.h"

#include "coordsys/YQVCoordSys.h"

#include <numbers>

namespace qvx {

Vec3 TQVX_ExportCoordSys::FromXYZ(double x, double y, double z) const {
    Vec3 v;
    system_.FromXYZ(x, y, z, v[0], v[1], v[2]);
    if (system_.IsGeodetic()) {
        v[0] *= 180 / std::numbers::pi;
        v[1] *= 180 / std::numbers::pi;
    }
    return v;
}

char TQVX_ExportCoordSys::Kind() const { return system_.IsGeodetic() ? 'G' : system_.IsECEF() ? 'E' : 'P'; }

}  // namespace qvx
