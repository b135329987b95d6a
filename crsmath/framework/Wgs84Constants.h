// The coordinate library's one place for the WGS 84 ellipsoid (NIMA
// TR8350.2). GRS 80 shares its semi-major axis; only the flattening differs
// (in the eleventh digit), so each keeps its own flattening where it is used.
#pragma once

namespace SpacialReferencing {

inline constexpr double kWgs84SemiMajorAxis = 6378137.0;
inline constexpr double kWgs84Flattening = 1 / 298.257223563;
inline constexpr double kGrs80SemiMajorAxis = kWgs84SemiMajorAxis;
// The same as the transformation documents write them: the flattening to
// 15 significant digits, as stored definitions have it.
inline constexpr const char* kWgs84SemiMajorAxisText = "6378137";
inline constexpr const char* kWgs84FlatteningText = "0.00335281066474748";
inline constexpr double kWgs84StoredFlattening = 0.00335281066474748;

}  // namespace SpacialReferencing
