// Geodetic and time routines used all over the program: ECEF XYZ to and from
// latitude, longitude and height (the suite's one conversion in
// utils/Geodetic.h: within 10 nm of the exact solution from 100 km below
// the ellipsoid to 100,000 km above it), local
// north-east-up vectors, distances, GPS time to weeks, days, MJD and day of
// year on the UTC scale, degree texts (seconds never shown as 60), padding.
// Angles in degrees, lengths in metres, times in 0.1 ms ticks.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <vector>
#include <string>
#include <string_view>

namespace geodetic {
struct ExtendedEllipsoid;
class Ellipsoid;
}  // namespace geodetic

namespace qvx {

// An ellipsoid given by its semi-axes (metres).
struct EllipsoidAxes {
    double a;
    double b;
};
extern const EllipsoidAxes kWGS84;

struct BLH {
    double lat;
    double lon;
    double h;
};
using Vec3 = std::array<double, 3>;

// Longitudes from XYZToBLH run 0..360 when set, else -180..180 (the
// program settings' option).
void SetLongitudes0To360(bool on);

void XYZToBLH(double x, double y, double z, const EllipsoidAxes* ell, double& lat, double& lon, double& h);
// The same on an ellipsoid whose constants were worked out beforehand.
void XYZToBLH(double x, double y, double z, const geodetic::Ellipsoid& ell, double& lat, double& lon, double& h);
BLH XYZToBLHRec(const Vec3& xyz);
BLH XYZToBLHEll(const Vec3& xyz, const EllipsoidAxes& ell);
void BLHToXYZ(double lat, double lon, double h, const EllipsoidAxes* ell, double& x, double& y, double& z);
// The same on an ellipsoid whose constants were worked out beforehand.
void BLHToXYZ(double lat, double lon, double h, const geodetic::ExtendedEllipsoid& ell, double& x, double& y, double& z);
Vec3 NEUToXYZ(const Vec3& neu, const Vec3& point);
// An earth-centred difference as north, east and up at point (its inverse).
Vec3 XYZToNEU(const Vec3& xyz, const Vec3& point);
double DistanceXYZ(const Vec3& a, const Vec3& b);
double SurfaceChordDistance(double lat1, double lon1, double lat2, double lon2);
double HorizontalDistanceXYZ(const Vec3& a, const Vec3& b);
// toSigmas false: sigmas and correlations to variances and covariances;
// true: the other way.
void ConvertCovariance(double& sx, double& sy, double& sz, bool toSigmas, double& cyz, double& cxz, double& cxy);
enum class DegreeRange { From0To360, UpTo180 };
// Raises "Bad degrees" for angles too far out.
void NormalizeDegrees(double& angle, DegreeRange mode);

// --- GPS time (ticks of 0.1 ms); UTC by the leap seconds valid at a time ---
void GPSTimeToWeekTow(int64_t t, int& week, int64_t& tow);
void GPSTimeToWeekDay(int64_t t, int& week, int& day);
int64_t WeekDayToGPSTime(int week, int day);
double GPSTimeToDateTimeGPS(int64_t t);
double GPSTimeToUTC(int64_t t);
int64_t DateTimeToGPSTime(double utc);
void DateTimeToWeekTow(double utc, int& week, int64_t& tow);
void GPSTimeToMJD(int64_t t, int& mjd, int& secondsOfDay);
int64_t MJDToGPSTime(int mjd, double secondsOfDay);
void GPSTimeToYearDoy(int64_t t, int& year, int& doy);
int64_t YearDoyToGPSTime(int year, int doy);
std::string DayOfYearText(int64_t t);
// The overlap of [b1, e1] and [b2, e2]; intervals that only touch do not overlap.
std::optional<std::pair<int64_t, int64_t>> IntervalOverlap(int64_t b1, int64_t e1, int64_t b2, int64_t e2);
void TimeModeName(int mode, std::string& text);

// --- degree and number texts ---
// seconds rounded to `decimals` never reach 60: they carry into the minutes.
void DegToDMS(double angle, int decimals, int& degrees, int& minutes, double& seconds);
std::string LatLonToDMSText(bool latitude, int decimals, std::string_view separator, bool withHemisphere, double angle);
// kind 0 latitude, 1 longitude, 2 sign only.
std::string LatLonToDMSTextKind(int kind, int decimals, std::string_view separator, bool withHemisphere, double angle);
std::string LatLonToDegText(bool latitude, int decimals, double angle);
std::string LatLonToDegTextKind(int kind, int decimals, double angle);
// Accepts '.' or ','; raises EConvertError for a text that is no number.
double StrToFloatAnySep(std::string_view text);
// A number with a pattern of '0', '#' and one '.' ("0.000", "00"), '.' always.
std::string FormatFloatPattern(std::string_view pattern, double value);
std::string WSpaces(int n);
std::string WPadRight(std::string_view text, int width);
std::string WPadLeft(std::string_view text, int width);
std::string WPadCenter(std::string_view text, int width);
std::string FormatFloatRight(std::string_view pattern, double value, int width);
std::string FormatFloatLeft(std::string_view pattern, double value, int width);
std::string SplitToLines(std::string_view text, std::string_view delimiter, bool skipEmpty);
std::string IncludeTrailingBackslashW(std::string_view path);
// "Error executing query\n%s\n%s" with the SQL text and the error in the
// program's error dialog.
void ShowQueryError(std::string_view sql, const std::exception& error);

// Quicksort of items low..high (indexes) with a comparison returning <0, 0
// or >0; the pivot is the middle item.
template <class T, class Compare>
void SortList(std::vector<T>& list, int low, int high, Compare compare) {
    while (low < high) {
        int i = low, j = high;
        const T pivot = list[static_cast<size_t>(low + (high - low) / 2)];
        do {
            while (compare(list[static_cast<size_t>(i)], pivot) < 0) ++i;
            while (compare(list[static_cast<size_t>(j)], pivot) > 0) --j;
            if (i <= j) {
                std::swap(list[static_cast<size_t>(i)], list[static_cast<size_t>(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (j - low < high - i) {
            SortList(list, low, j, compare);
            low = i;
        } else {
            SortList(list, i, high, compare);
            high = j;
        }
    }
}

// In a query over "Recordset", GPSTimeBeg and GPSTimeEnd become R.GPSTimeBeg and R.GPSTimeEnd.
std::string QualifyRecordsetColumn(std::string_view table, std::string_view column);

}  // namespace qvx
