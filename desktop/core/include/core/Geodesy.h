// The desktop's one place for the WGS 84 constants, the Earth rotation rates,
// the epochs of the date values and the ECEF-to-geodetic conversion
// (gnss/models/Geodesy.h, which names the foundation's utils/Geodetic.h), and
// the texts the transformation and localization documents write them in.
// Every library of the desktop program takes them from here.
#pragma once

#include "gnss/models/Geodesy.h"

#include <string_view>

namespace qvx {

// The semi-major axis and the flattening as the transformation documents
// write them.
inline constexpr std::string_view kWgs84SemiMajorAxisText = "6378137";
inline constexpr std::string_view kWgs84FlatteningText = "0.00335281066474748";
// The localization documents write both in full.
inline constexpr std::string_view kWgs84SemiMajorAxisFullText = "6378137.0";
inline constexpr std::string_view kWgs84FlatteningFullText = "0.0033528106647474807198455286185206";

}  // namespace qvx
