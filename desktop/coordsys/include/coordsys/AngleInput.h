// Numbers typed with either decimal separator and angles typed as degrees,
// minutes and seconds in almost any notation ("12 30 15", "12°30'15.5\"",
// "S 33 52.5"). No state; never the C locale.
#pragma once

#include <string_view>

namespace qvx {

// The last '.' or ',' is the decimal mark; every other character must belong
// to a plain number.
bool TryStrToFloatAnySep(std::string_view text, double& value);
bool TryStrToSingleAnySep(std::string_view text, float& value);
// A plain number, or one to four digit groups read as degrees, minutes,
// seconds and fractions; sign -1 for '-', 'S' or 'W'. False (value 0) for a
// text without digits or with more than four groups.
bool ParseAngleText(std::string_view text, double& value, int& sign);
bool TryParseFloat(std::string_view text, double& value);

}  // namespace qvx
