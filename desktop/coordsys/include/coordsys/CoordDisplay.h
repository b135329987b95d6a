// Single coordinate values as the user sees them: angles in the user's angle
// format and longitude range, lengths in the user's length unit.
#pragma once

#include <string>
#include <string_view>

namespace qvx {

// angleKind: 0 latitude, 1 longitude, 2 plain angle. An angle is in degrees,
// a length in metres. Format "0.0000" when empty.
std::string FormatCoordValue(bool isAngle, int angleKind, std::string_view format, bool normalize, double value);
// As FormatCoordValue, angles always normalised, other values without unit conversion.
std::string FormatAngleOrNumber(bool isAngle, int angleKind, std::string_view format, double value);
// Degree, minute and second texts of an angle in degrees (mode 0, 1 or 2).
void AngleParts(int mode, double degrees, std::string& d, std::string& m, std::string& s);

}  // namespace qvx
