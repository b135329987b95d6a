// Units of length and angle in which coordinates and distances are shown:
// codes, abbreviations, names and conversion through metres. Conversion
// factors are exact by definition (international foot and mile, US survey
// foot 0.3048006096 m, Gunter's chain and its link and rod).
#pragma once

#include <string>
#include <string_view>

namespace qvx {

enum UnitCode : int {
    ucMile = 0,
    ucKilometer = 1,
    ucInch = 2,
    ucFoot = 3,
    ucYard = 4,
    ucMillimeter = 5,
    ucCentimeter = 6,
    ucMeter = 7,
    ucSurveyFoot = 8,
    ucNauticalMile = 9,
    ucTwip = 10,
    ucPoint = 11,
    ucPica = 12,
    ucDegree = 13,
    ucLink = 30,
    ucChain = 31,
    ucRod = 32
};

// Unknown codes leave the result as it is.
void UnitAbbrev(int code, std::string& result);
void UnitShortAbbrev(int code, std::string& result);
void UnitNameRuEn(int code, bool russian, std::string& result);
// The UI text of the unit in the current language.
void UnitLongName(int code, std::string& result);
std::string UnitAbbrev(int code);
// Trimmed, upper-cased and compared with the parsed forms; else metre (7).
int ParseUnitName(std::string_view text);
// Value in FromCode to ToCode through metres; see the unit table for codes
// without a factor (nautical mile, twip, point, pica).
double ConvertUnits(int fromCode, int toCode, double value);

}  // namespace qvx
