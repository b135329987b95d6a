// Survey values as the field software shows and reads them: unit
// conversions (international and US survey feet, feet and inches, mils,
// grads, radians), degree-minute-second texts and quadrant bearings, road
// stations, number texts, name checks and list splitting. Converted values
// are rounded to 5 decimals where noted; texts use '.' as decimal separator.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// --- Unit conversions -----------------------------------------------------
double IFeet2Meter(double feet);
double USFeet2Meter(double feet);
double Meter2IFeet(double metres);   // rounded to 5 decimals
double Meter2USFeet(double metres);  // rounded to 5 decimals
double Deg2Mil(double degrees);      // 6400 mils to the circle; input reduced mod 360; rounded
double Mil2Deg(double mils);
double DegSec2GradCC(double seconds);  // seconds of arc to centesimal seconds; reduced mod 360; rounded
double GradCC2DegSec(double cc);
double Deg2Grad(double degrees);  // reduced mod 360; rounded
double Grad2Deg(double grads);
double Deg2Rad(double degrees);  // reduced mod 360; rounded
double Rad2Deg(double radians);

// Packed feet-inches FFF.IIE: 5 ft 7 3/8 in is 5.073.
double Meter2FFFII(double metres, bool us);
double FFFII2Meter(double packed, bool us);
std::u16string HeightToFeetAndInchesString(double feet, int denominator);
std::u16string HeightToDecimalString(double value, int decimals);
std::u16string NorEToFeetAndInchesString(double value, int decimals);
std::u16string NorEToDecimalString(double value, int decimals);
double StringToHeight(const std::u16string& text);  // feet
double StringToNorE(const std::u16string& text);

// --- Angles ---------------------------------------------------------------
double ModDeg360(double angle, bool positive);
double Zenith2Level(double angle);
double Level2Zenith(double angle);
double HL2HR(double angle);
double HR2HL(double angle);
void CalcReverseAngles(double& azimuth, double& zenith);
double MinimizeTurnAngle(double angle);
bool ShouldTurn(double angle);
double AngleToRad(const std::u16string& degrees, const std::u16string& minutes, const std::u16string& seconds);
double DDDMMSS2Deg(double packed);                 // packed DMS DDD.MMSSsss to decimal degrees
double Deg2DDDMMSS(double degrees, int decimals);  // decimal degrees to packed DMS
double dNearInt(double x);                         // rounds half away from zero
double FormatFloat(double x, int n);
// Seconds of 60 carry into minutes, minutes of 60 into degrees (away from zero).
void check60round(double& degrees, double& minutes, double& seconds, int count);

std::u16string AngleToDDDDString(double angle, bool highPrecision);
std::u16string LongitudeToDDDDString(double longitude, bool highPrecision);
std::u16string LatitudeToDDDDString(double latitude, bool highPrecision);
std::u16string DoubleToString(double value, int decimals);
std::u16string DoubleToStringG(double value);
std::u16string IntToString(std::int32_t value);
std::u16string DDDMMSS2String(double dddmmss);
std::u16string TimeToString(double hours);
std::u16string ShortAngleToString(double degrees);
std::u16string AngleToDDDMMSSSString(double degrees, bool unused = false);
std::u16string AngleToDDDMMSSSSSString(double degrees);
std::u16string AngleToDDDMMSSSStringWithRoombs(double azimuth, bool north, bool east, bool precision);
std::u16string LongitudeToDDDMMSSSString(double longitude, bool highPrecision);
std::u16string LatitudeToDDDMMSSSString(double latitude, bool highPrecision);

// --- Reading texts --------------------------------------------------------
// 1 and the value, or 0 and 0 for a null, empty or unreadable text.
int StringToShort(const char16_t* text, std::int16_t& value);
int StringToUint(const char16_t* text, std::uint32_t& value);
int StringToLong(const char16_t* text, long& value);
int StringToInt(const char16_t* text, int& value);
int StringToFloat(const char16_t* text, float& value);
int StringToDouble(const char16_t* text, double& value);
// Blanks removed first; 0 for an empty or unreadable text.
int StringToInt(const std::u16string& text);
float StringToFloat(const std::u16string& text);
double StringToDouble(const std::u16string& text);

// Decimal degrees of a plain number, a DMS text ("12°30'15"", "12 30 15") or
// a quadrant bearing ("N45°30'E" is 45.5, "S45°30'W" 225.5).
double StringToAngle(const std::u16string& text);
double StringToLongitude(const std::u16string& text);  // negative with "W"
double StringToLatitude(const std::u16string& text);   // negative with "S"
// Comparable minute count of "d.m.y, h:m" or "d.m.y".
long DateToInt(const std::u16string& text);
// Road stations: "12+34.50" is 1234.5 with an interval of 100.
int StnFromString(const std::u16string& text, double& station, double interval);
std::u16string StnToString(double station, double interval);
// A DDD.MMSS text: degrees up to the maximum, minutes and seconds up to 59
// (00 at an allowed maximum).
bool CheckValidDMSVal(const std::u16string& text, const std::u16string& maxDegrees, bool maxAllowed);

// --- Names and lists ------------------------------------------------------
bool IsAdmisibleCharacter(char16_t c);
bool IsValidName(const std::u16string& text);
bool IsValidFilename(const std::u16string& text);
bool IsValidPointName(const std::u16string& text);
bool IsUIntInUIntArray(const std::vector<std::uint32_t>& array, std::uint32_t value);
bool IsStringInStringArray(const std::vector<std::u16string>& array, const std::u16string& text);
std::u16string StringArrayToString(const std::vector<std::u16string>& array);
bool ParseValues(const std::u16string& text, std::vector<std::u16string>& out, char delimiter, const std::u16string& forbidden);
bool ParseDelimitersValues(const std::u16string& text, std::vector<std::u16string>& out, const std::u16string& delimiters);
int replaceChars(const std::u16string& source, const std::u16string& chars, const std::u16string& replacement,
                 std::u16string& out);

// --- Text and file conversions --------------------------------------------
void CString2ASCII(const std::u16string& text, char* out, std::size_t count);
void ASCII2CString(const char* text, std::u16string& out);
bool WriteString(std::FILE* file, const std::u16string& text);
// One line (bytes widened one by one), without its line break; false at the
// end of the file with nothing read.
bool ReadLine(std::FILE* file, std::u16string& out);

// --- Correction-service texts ---------------------------------------------
enum OmnistarSats {
    OMNISTAR_EMS = 1,
    OMNISTAR_EA_SAT = 2,
    OMNISTAR_AP_SAT = 3,
    OMNISTAR_OPTUS = 4,
    OMNISTAR_AMSC_EAST = 5,
    OMNISTAR_AMSC_CENTRE = 6,
    OMNISTAR_AMSC_WEST = 7,
    OMNISTAR_AF_SAT = 9,
    OMNISTAR_MSC_E = 15,
    OMNISTAR_MSC_C = 16,
    OMNISTAR_MSC_W = 17,
};
std::u16string OmniStarHPSubscriptionToString(const std::u16string& text);
OmnistarSats OmniStarSatNameToEnum(const std::u16string& name);
std::u16string TolvarSubscriptionToString(std::int32_t secondsSinceGpsStart);
