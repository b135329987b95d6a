/*
 * Converts times between GPS, UTC, GLONASS and local scales, and between tick counts, calendar
 * fields, decimal years and text. A time is a signed count of 0.1 ms ticks from 1980-01-06, so
 * earlier moments are negative and need floor division. ConvertTimeScale is the centre: the text
 * functions go through it, and it relies on the two local-time functions for the zone offset.
 * Calendar input passes through EncodeGpsTime, which checks the date and throws when it does not
 * exist.
 */
#include "gnss/TimeScales.h"

#include "core/Format.h"
#include "gnss/models/Geodesy.h"
#include "core/LeapSecondsDatabase.h"
#include "core/VariantConversions.h"
#include "gnss/models/Calendar.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace qvx {

const uint8_t TimeModeScale[9] = {1, 1, 1, 9, 10, 1, 1, 1, 2};

namespace {

constexpr int64_t kUnixToGpsSeconds = 315964800;  // 1970-01-01 to 1980-01-06
// In ticks: 3 * 3600 * 10000. GLONASS time runs three hours ahead of UTC.
constexpr int64_t kThreeHours = 108000000;

int64_t RoundTicks(long double v) { return static_cast<int64_t>(std::llrint(v)); }

// The lead of GPS time over UTC at t, in ticks; subtract it to go from GPS to UTC and add it to go
// back.
int64_t L(gnss::models::GpsTime t) {
    return static_cast<int64_t>(gnss::models::LeapSecondsAt(t)) * gnss::models::kTicksPerSecond;
}

std::string Pad2(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// The program writes every date in one form, ISO 8601's year-month-day
// (dates typed in the user's own order are still read).
std::string DateText(const gnss::models::GpsCalendarTime& c) {
    char b[24];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", static_cast<int>(c.year), static_cast<int>(c.month), static_cast<int>(c.day));
    return b;
}

// The separator follows the user's settings, unlike the date's fixed hyphens. Seconds are cut, not
// rounded, so 59.9996 shows as 59 and not as 60.
std::string TimeText(const gnss::models::GpsCalendarTime& c) {
    const char sep = CurrentFormatSettings().timeSeparator;
    return Pad2(c.hour) + sep + Pad2(c.minute) + sep + Pad2(static_cast<int>(std::floor(c.seconds)));
}

}  // namespace

gnss::models::GpsTime EncodeGpsTime(int year, int month, int day, int hour, int minute, double seconds) {
    // Two-digit years are of 1950 to 2049; a year below 0 or past 9999 is
    // none (its ticks would not fit).
    if (year >= 0 && year < 50) {
        year += 2000;
    } else if (year >= 50 && year < 100) {
        year += 1900;
    }
    // Tested after the two-digit years are expanded, so year 0 passes as 2000. The month is tested
    // before the day, so DaysInMonth is not called with a month such as 13. Hour, minute and
    // seconds are handed on unchecked.
    if (year < 0 || year > 9999 || month < 1 || month > 12 || day < 1 || day > gnss::models::DaysInMonth(year, month))
        throw EConvertError(FormatText("Invalid argument to date encode: %d-%d-%d", year, month, day));
    return gnss::models::CalendarToGpsTime(year, month, day, hour, minute, seconds);
}

gnss::models::GpsCalendarTime DecodeGpsTimeAsUtc(gnss::models::GpsTime t) { return gnss::models::DecodeGpsTime(t - L(t)); }

double GpsTimeToDecimalYear(gnss::models::GpsTime t) {
    // Zero stands for no time, and DecimalYearToGpsTime turns 0 back into 0.
    if (t == 0) return 0;
    // The half places the result at the middle of the day, whatever the time of day: day number 1
    // adds 0.5 / 365.
    return gnss::models::DecodeGpsTime(t).year + (gnss::models::GpsTimeDayOfYear(t) - 0.5) / 365.0;
}

double GpsTimeToDecimalYearAt(gnss::models::GpsTime t) {
    if (t == 0) return 0;
    // The fraction of the day already gone. The remainder is taken twice because % gives a
    // negative result for times before 1980-01-06.
    const double day =
        static_cast<double>(((t % gnss::models::kTicksPerDay) + gnss::models::kTicksPerDay) % gnss::models::kTicksPerDay) /
        static_cast<double>(gnss::models::kTicksPerDay);
    return gnss::models::DecodeGpsTime(t).year + (gnss::models::GpsTimeDayOfYear(t) - 1 + day) / 365.0;
}

gnss::models::GpsTime DecimalYearToGpsTime(double y) {
    if (y == 0) return 0;
    const double whole = std::trunc(y);
    const gnss::models::GpsTime start = EncodeGpsTime(static_cast<int>(whole), 1, 1, 0, 0, 0);
    // The fraction counts in years of 365 days, less 5000 ticks, which is half a second. So 2010.5
    // is 182.5 days after 1 January, less that half second: 2010-07-02 11:59:59.5.
    return RoundTicks(static_cast<long double>(start) +
                      static_cast<long double>(y - whole) * 365 * 86400 * gnss::models::kTicksPerSecond - 5000);
}

gnss::models::GpsTime SystemTimeToGpsTime(const SystemTime& st) {
    return EncodeGpsTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond + st.wMilliseconds / 1000.0);
}

SystemTime GpsTimeToSystemTime(gnss::models::GpsTime t) {
    const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(t);
    SystemTime st{};
    st.wYear = c.year;
    st.wMonth = c.month;
    st.wDay = c.day;
    st.wHour = c.hour;
    st.wMinute = c.minute;
    st.wSecond = static_cast<uint16_t>(std::floor(c.seconds));
    // Ten ticks make a millisecond, and the rest is cut: 1239 ticks into the second give 123.
    // FloorMod keeps this positive for times before 1980-01-06.
    st.wMilliseconds = static_cast<uint16_t>(gnss::models::FloorMod(t, gnss::models::kTicksPerSecond) / 10);
    return st;
}

gnss::models::GpsTime CurrentGpsTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return (static_cast<int64_t>(ts.tv_sec) - kUnixToGpsSeconds) * gnss::models::kTicksPerSecond + ts.tv_nsec / 100000;
}

// Integer division drops to the leap year at or before the given one: 2010 gives 2008.
gnss::models::GpsTime FourYearCycleStartOfYear(int year) { return EncodeGpsTime(year / 4 * 4, 1, 1, 0, 0, 0); }

gnss::models::GpsTime FourYearCycleStart(gnss::models::GpsTime t) { return gnss::models::FourYearCycleStart(t); }

// GPS is the hub: GLONASS and UTC times are turned into GPS and local times into UTC, then the
// function calls itself with the new scale. With 15 leap seconds, as in 2010, GPS 12:00:15 is UTC
// 12:00:00 and GLONASS 15:00:00. A scale without a case here returns the time unchanged.
gnss::models::GpsTime ConvertTimeScale(int from, int to, gnss::models::GpsTime t) {
    if (from == to) return t;
    switch (from) {
        case gnss::models::tsGPS:
            switch (to) {
                case gnss::models::tsGLONASS:
                    return t + kThreeHours - L(t);
                case gnss::models::tsUTC:
                    return t - L(t);
                case gnss::models::tsLocal:
                    return UtcToLocalTime(t - L(t));
                default:
                    return t;
            }
        case gnss::models::tsGLONASS: {
            // The three hours come off first, so that the leap seconds are looked up at the UTC
            // moment.
            const gnss::models::GpsTime u = t - kThreeHours;
            return ConvertTimeScale(gnss::models::tsGPS, to, u + L(u));
        }
        case gnss::models::tsUTC:
            if (to == gnss::models::tsLocal) return UtcToLocalTime(t);
            return ConvertTimeScale(gnss::models::tsGPS, to, t + L(t));
        case gnss::models::tsLocal:
            return ConvertTimeScale(gnss::models::tsUTC, to, LocalTimeToUtc(t));
        default:
            return t;
    }
}

gnss::models::GpsTime GlonassTimeToGpsTime(gnss::models::GpsTime t) {
    return ConvertTimeScale(gnss::models::tsGLONASS, gnss::models::tsGPS, t);
}
gnss::models::GpsTime GpsTimeToUtc(gnss::models::GpsTime t) {
    return ConvertTimeScale(gnss::models::tsGPS, gnss::models::tsUTC, t);
}

gnss::models::GpsTime UtcToLocalTime(gnss::models::GpsTime utc) {
    // The offset of the zone rules valid at that instant (tzdata, TZ).
    const time_t secs = static_cast<time_t>(gnss::models::FloorDiv(utc, gnss::models::kTicksPerSecond) + kUnixToGpsSeconds);
    tm local{};
    // When the C library cannot break down the time, it comes back unshifted.
    if (!localtime_r(&secs, &local)) return utc;
    // The offset is found from whole seconds but added to the full tick count, so the fraction of
    // a second survives.
    return utc + static_cast<int64_t>(local.tm_gmtoff) * gnss::models::kTicksPerSecond;
}

// The first guess takes the offset as if t were UTC, which can fall on the wrong side of a clock
// change. Say the zone goes from +1 to +2 hours at 01:00 UTC. Local 01:30 first gets +2 and so
// 23:30 UTC, which maps back to 00:30, not 01:30. The offset at that guess, +1, then gives 00:30
// UTC, which is right.
gnss::models::GpsTime LocalTimeToUtc(gnss::models::GpsTime t) {
    const int64_t d = UtcToLocalTime(t) - t;
    gnss::models::GpsTime f = t - d;
    if (UtcToLocalTime(f) != t) f = t - (UtcToLocalTime(f) - f);
    return f;
}

double LocalDateTimeToUtc(double localDateTime) {
    return gnss::models::GpsTimeToDateTime(LocalTimeToUtc(gnss::models::DateTimeToGpsTime(localDateTime)));
}

std::string GpsTimeToStr(int scale, gnss::models::GpsTime t) {
    const gnss::models::GpsTime v = ConvertTimeScale(gnss::models::tsGPS, scale, t);
    const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(v);
    std::string s = DateText(c);
    // Midnight is judged in the target scale, after the conversion; exactly at midnight the text
    // is the date alone.
    if (gnss::models::FloorMod(v, gnss::models::kTicksPerDay) != 0) s += " " + TimeText(c);
    return s;
}

std::string GpsTimeToDateStr(int scale, gnss::models::GpsTime t) {
    return DateText(gnss::models::DecodeGpsTime(ConvertTimeScale(gnss::models::tsGPS, scale, t)));
}

std::string GpsDayToDateStr(int64_t dayNumber, int scale) {
    return DateText(
        gnss::models::DecodeGpsTime(ConvertTimeScale(gnss::models::tsGPS, scale, dayNumber * gnss::models::kTicksPerDay)));
}

gnss::models::GpsTime StrToGpsTime(std::string_view text, int scale) {
    TDateTime d = 0;
    // The text is read by the user's locale and taken as a time in the given scale, then converted
    // to GPS. Unreadable text throws and yields no default date.
    if (VarDateFromStr(text, LOCALE_USER_DEFAULT, 0, d) != S_OK)
        throw EConvertError("'" + std::string(text) + "' is not a valid date and time");
    return ConvertTimeScale(scale, gnss::models::tsGPS, gnss::models::DateTimeToGpsTime(d));
}

}  // namespace qvx
