// The program's time value (gnss/models/GpsTime.h) between the GPS,
// GLONASS, UTC and local time scales (leap seconds from the parameter
// database, local time from the system's time-zone database), from and to
// dates, decimal years, the Windows SYSTEMTIME and the texts of the user's
// formats. Tick counts made from real numbers round to the nearest tick,
// ties to even.
#pragma once

#include "core/LeapSeconds.h"
#include "gnss/models/GpsTime.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qvx {

// Display time mode 0..8 → scale.
extern const uint8_t TimeModeScale[9];

// The Windows SYSTEMTIME layout.
struct SystemTime {
    uint16_t wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};

// Two-digit years: below 50 → 20xx, 50..99 → 19xx. Raises EConvertError
// for a date that does not exist.
GpsTime EncodeGpsTime(int year, int month, int day, int hour, int minute, double seconds);
GpsCalendarTime DecodeGpsTimeAsUtc(GpsTime t);
double GpsTimeToDecimalYear(GpsTime t);
GpsTime DecimalYearToGpsTime(double year);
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

}  // namespace qvx
