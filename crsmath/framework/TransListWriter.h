// The candidate transformations between two coordinate systems (each with an
// optional vertical system and geoid) as a TRANSFORM_LIST document: every
// chain of stored steps found from both ends, byte-sorted, one selected: the
// chain whose bounds cover most of the area both systems apply to, of those
// the most accurate (the accuracies its remarks give). Geodetic systems on other
// prime meridians reach their Greenwich twins through stored longitude
// rotations. Bounds are areas of use in radians.
#pragma once

#include <string>

#include "CrsDatabaseAdapters.h"

namespace SpacialReferencing {

struct TransListRequest {
    std::string sourceId, sourceZone, sourceVerticalId, sourceVerticalZone, sourceGeoidId;
    std::string targetId, targetZone, targetVerticalId, targetVerticalZone, targetGeoidId;
    std::string languageId;
};

// The whole document, declaration line first. May throw (memory). The areas
// refused while reading the catalogue are in CrsAdapters::lastAreaErrors.
std::string writeTransList(const CrsAdapters::Connection& db, const TransListRequest& request);

// The overlap of two areas, longitudes possibly past 180°; the empty box
// (all zero) when they do not overlap or either is empty.
CrsAdapters::AreaBounds intersectBounds(const CrsAdapters::AreaBounds& a, const CrsAdapters::AreaBounds& b);

// The library's version text.
inline constexpr const char* kCrsmathVersion = "2.6.3.61111";

}  // namespace SpacialReferencing
