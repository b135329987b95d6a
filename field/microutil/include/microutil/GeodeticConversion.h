// The field software's one place for the WGS 84 constants, and the
// conversions between Earth-centred X, Y, Z and geodetic latitude, longitude
// and ellipsoidal height on WGS 84; angles in radians, lengths in metres. The inverse
// iterates the latitude's tangent to 1e-12 (about 1e-6 mm on the ground).
#pragma once

namespace wgs84 {
constexpr double kA = 6378137.0;
constexpr double kInverseFlattening = 298.257223563;
constexpr double kE2 = 0.0066943799901413165;
constexpr double kOneMinusE2 = 0.9933056200098587;
constexpr double kInvOneMinusE2 = 1.0067394967422765;
// The semi-major axis and the flattening as the localization documents write them.
constexpr const char16_t* kSemiMajorAxisText = u"6378137.0";
constexpr const char16_t* kFlatteningText = u"0.0033528106647474807198455286185206";
}  // namespace wgs84

// False when |latitude| > pi/2 or |height| > 100 km.
bool TBLH_To_XYZ(double latitude, double longitude, double height, double& x, double& y, double& z);
// False for points farther than about 7071 km from the centre (the outputs
// then hold X, Y and Z).
bool TXYZ_To_BLH(double x, double y, double z, double& latitude, double& longitude, double& height);
