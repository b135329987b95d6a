// The program's one time value: a signed 64-bit count of 0.1 ms ticks since
// 1980-01-06 00:00:00 of its scale, with every conversion to weeks, days,
// calendar dates, decimal years, date values and texts, and between the GPS,
// GLONASS, UTC and local time scales (leap seconds from the parameter
// database, local time from the system's time-zone database). Tick counts
// made from real numbers round to the nearest tick, ties to even.
#pragma once

#include "core/LeapSeconds.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qvx {

using GpsTime = int64_t;

constexpr int64_t kTicksPerSecond = 10000;
constexpr int64_t kTicksPerDay = 864000000;
constexpr int64_t kTicksPerWeek = 6048000000;

enum TimeScale : uint8_t { tsGPS = 1, tsGLONASS = 2, tsUTC = 9, tsLocal = 10 };

// Display time mode 0..8 → scale.
extern const uint8_t TimeModeScale[9];

struct GpsCalendarTime {
    uint16_t year, month, day, hour, minute;
    double seconds;  // whole seconds plus the fraction
};

// The Windows SYSTEMTIME layout.
struct SystemTime {
    uint16_t wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};

// The tail of a broadcast time-parameter record.
struct UtcParams {
    double A0 = 0;
    float A1 = 0;
    int32_t tot = 0;
    uint16_t WNt = 0;
    int8_t dtLS = 0;
    uint16_t DN = 0;
    uint16_t WNLSF = 0;
    int8_t dtLSF = 0;
};

int64_t GpsTimeToDayNumber(GpsTime t);
int64_t GpsTimeToWeek(GpsTime t);
GpsTime GpsTimeDayStart(GpsTime t);
GpsTime GpsTimeWeekStart(GpsTime t);
int64_t GpsTimeOfWeek(GpsTime t);
int64_t GpsTimeOfDay(GpsTime t);
int64_t GpsSecondOfDay(GpsTime t);
int64_t GpsSecondOfWeek(GpsTime t);
// Two-digit years: below 50 → 20xx, 50..99 → 19xx. Raises EConvertError
// for a date that does not exist.
GpsTime EncodeGpsTime(int year, int month, int day, int hour, int minute, double seconds);
GpsTime WeekSecondsToGpsTime(int week, double secondsOfWeek);
int GpsTimeDayOfYear(GpsTime t);
GpsCalendarTime DecodeGpsTime(GpsTime t);
GpsCalendarTime DecodeGpsTimeAsUtc(GpsTime t);
double GpsTimeToDecimalYear(GpsTime t);
GpsTime DecimalYearToGpsTime(double year);
GpsTime DateTimeToGpsTime(double dateTime);
double GpsTimeToDateTime(GpsTime t);
GpsTime SystemTimeToGpsTime(const SystemTime& st);
SystemTime GpsTimeToSystemTime(GpsTime t);
// The system clock (UTC) as a value on the UTC scale.
GpsTime CurrentGpsTime();
GpsTime FourYearCycleStartOfYear(int year);
GpsTime FourYearCycleStart(GpsTime t);
GpsTime ConvertTimeScale(int from, int to, GpsTime t);
GpsTime GlonassTimeToGpsTime(GpsTime t);
GpsTime GpsTimeToUtc(GpsTime t);
GpsTime UtcToLocalTime(GpsTime utc);
GpsTime LocalTimeToUtc(GpsTime local);
double LocalDateTimeToUtc(double localDateTime);
// Date and time in the user's short date format and the long time format;
// the time is left out at exactly midnight.
std::string GpsTimeToStr(int scale, GpsTime t);
std::string GpsTimeToDateStr(int scale, GpsTime t);
std::string GpsDayToDateStr(int64_t dayNumber, int scale);
// Raises EConvertError for a text that is not a date and time.
GpsTime StrToGpsTime(std::string_view text, int scale);
double UtcOffsetByParams(int week, const UtcParams& p, double secondsOfWeek);
double UtcOffsetAt(const UtcParams& p, GpsTime t);

}  // namespace qvx
