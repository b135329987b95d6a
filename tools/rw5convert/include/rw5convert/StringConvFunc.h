// Number and angle texts of RW5 files: decimal numbers with "." or "," as the
// separator, degrees-minutes-seconds texts to decimal degrees, and the general
// number format (15 significant digits) of the written MapData files.
#pragma once

#include <string>
#include <string_view>

namespace vqt {

// Makes the last "," or "." the decimal point and reads the whole text; any
// other separator left in it makes the read fail.
bool TryStrToFloatNoSep(std::string_view text, double& value);

// Drops every character but digits, ",", "-", ".", "E" and "e" (units,
// blanks, "+"), then TryStrToFloatNoSep.
bool TryStrToFloatClearChar(std::string_view text, double& value);

// A plain number, or one to four digit groups read as degrees, minutes and
// seconds (with decimals); "-", "S" or "W" anywhere makes it negative.
// Fails with value 0 when there are no groups or more than four.
bool TryGMSToG(std::string_view text, double& value);

// Whole number with optional sign and surrounding blanks.
bool TryStrToInt(std::string_view text, long long& value);

// General format: at most 15 significant digits, "." as separator, trailing
// zeros dropped, exponent form below 0.00001 or above 15 integer digits;
// "NAN", "INF", "-INF".
std::string FloatToStrGeneral(double value);

// Round half to even, as the reader rounds averages.
long long RoundHalfEven(double value);

}  // namespace vqt
