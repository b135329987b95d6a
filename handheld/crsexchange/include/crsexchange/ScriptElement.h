// The transform-script tree of the CRS exchange, over UTF-16 texts, with the
// datum record its side conversions read (see ScriptElementT.h).
#pragma once

#include "crsexchange/ScriptElementT.h"

#include <cstdint>

namespace SpacialReferencing {

// The kind of a coordinate system (CRSOutputType: 0 unknown, 1 ECEF,
// 2 geodetic, 3 grid, 4 local, 5 vertical) and its ellipsoid and prime
// meridian as a script holds them (metres, radians).
struct CRSEXCHANGE_API DatumInfo {
    std::int32_t SystemType = 0;
    double SemiMajorAxis = 6378137.0;
    double Flattening = 0.00335281066474748;
    double GreenwichLongitude = 0.0;
};

}  // namespace SpacialReferencing

namespace CoordinateSystemCommunication {

extern template struct BasicScriptElement<char16_t, SpacialReferencing::DatumInfo>;
using ScriptElement = BasicScriptElement<char16_t, SpacialReferencing::DatumInfo>;

}  // namespace CoordinateSystemCommunication
