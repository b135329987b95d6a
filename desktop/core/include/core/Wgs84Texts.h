// The WGS 84 semi-major axis and flattening as the transformation and
// localization documents write them; the values themselves are
// gnss/models/Geodesy.h's.
#pragma once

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
