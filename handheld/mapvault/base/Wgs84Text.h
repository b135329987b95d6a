// The handheld libraries' one place for the WGS 84 ellipsoid as the
// transformation documents write it (they must not link the desktop's).
#pragma once

namespace q7kdatabase::wgs84 {
inline constexpr const char16_t* kSemiMajorAxisText = u"6378137";
inline constexpr const char16_t* kFlatteningText = u"0.00335281066474748";
}  // namespace q7kdatabase::wgs84
