// The kind of a coordinate system and the ellipsoid and prime meridian of the
// geodetic system under it, as the CRS database stores them (metres, the
// flattening itself, radians). Defaults are WGS 84 on Greenwich.
#pragma once

#include "Wgs84Constants.h"

#include <cstdint>

namespace SpacialReferencing {

// Kind codes of coordinate systems ("ECEF", "GEODETIC", "GRID", "LOCAL", "VERTICAL").
enum CRSOutputType : std::int32_t {
    kCrsOther = 0,
    kCrsEcef = 1,
    kCrsGeodetic = 2,
    kCrsGrid = 3,
    kCrsLocal = 4,
    kCrsVertical = 5,
};

struct DatumInfo {
    std::int32_t SystemType = kCrsOther;
    double SemiMajorAxis = kWgs84SemiMajorAxis;
    double Flattening = kWgs84StoredFlattening;
    double GreenwichLongitude = 0.0;
};

}  // namespace SpacialReferencing
