// The program's time value (gnss/models/GpsTime.h) between the GPS,
// GLONASS, UTC and local time scales (leap seconds from the parameter
// database, local time from the system's time-zone database), from and to
// dates, decimal years, the Windows SYSTEMTIME and the texts of the user's
// formats. Tick counts made from real numbers round to the nearest tick,
// ties to even.
#pragma once

#include "core/LeapSecondsDatabase.h"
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
gnss::models::GpsTime EncodeGpsTime(int year, int month, int day, int hour, int minute, double seconds);
gnss::models::GpsCalendarTime DecodeGpsTimeAsUtc(gnss::models::GpsTime t);
// The program's decimal year of a day: the year plus its days to the day's
// middle over 365.
double GpsTimeToDecimalYear(gnss::models::GpsTime t);
// The same count of an instant, its time of day in it (noon gives
// GpsTimeToDecimalYear's value).
double GpsTimeToDecimalYearAt(gnss::models::GpsTime t);
gnss::models::GpsTime DecimalYearToGpsTime(double year);
gnss::models::GpsTime SystemTimeToGpsTime(const SystemTime& st);
SystemTime GpsTimeToSystemTime(gnss::models::GpsTime t);
// The system clock (UTC) as a value on the UTC scale.
gnss::models::GpsTime CurrentGpsTime();
gnss::models::GpsTime FourYearCycleStartOfYear(int year);
gnss::models::GpsTime FourYearCycleStart(gnss::models::GpsTime t);
gnss::models::GpsTime ConvertTimeScale(int from, int to, gnss::models::GpsTime t);
gnss::models::GpsTime GlonassTimeToGpsTime(gnss::models::GpsTime t);
gnss::models::GpsTime GpsTimeToUtc(gnss::models::GpsTime t);
gnss::models::GpsTime UtcToLocalTime(gnss::models::GpsTime utc);
gnss::models::GpsTime LocalTimeToUtc(gnss::models::GpsTime local);
double LocalDateTimeToUtc(double localDateTime);
// Date and time in the user's short date format and the long time format;
// the time is left out at exactly midnight.
std::string GpsTimeToStr(int scale, gnss::models::GpsTime t);
std::string GpsTimeToDateStr(int scale, gnss::models::GpsTime t);
std::string GpsDayToDateStr(int64_t dayNumber, int scale);
// Raises EConvertError for a text that is not a date and time.
gnss::models::GpsTime StrToGpsTime(std::string_view text, int scale);

}  // namespace qvx
