/*
 * Converts GPS times, held as 64-bit tick counts from 6 January 1980, to and from calendar dates,
 * decimal years, system time, text and other time scales. Scale changes meet in ConvertTimeScale,
 * which goes through GPS time or UTC and applies leap seconds, the GLONASS offset or the local
 * zone. The text functions convert to the wanted scale before they split the value into a date,
 * and reading text takes the opposite path.
 */
#include "gnss/GpsTime.h"

#include "core/Format.h"
#include "core/Geodesy.h"
#include "core/LeapSeconds.h"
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
// 3 * 3600 seconds at 10000 ticks per second, the lead of GLONASS time over UTC.
constexpr int64_t kThreeHours = 108000000;

int64_t RoundTicks(long double v) { return static_cast<int64_t>(std::llrint(v)); }

// Leap seconds in force at t, in ticks.
int64_t L(GpsTime t) { return static_cast<int64_t>(LeapSecondsAt(t)) * kTicksPerSecond; }

std::string Pad2(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// The program writes every date in one form, ISO 8601's year-month-day
// (dates typed in the user's own order are still read).
std::string DateText(const GpsCalendarTime& c) {
    char b[24];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", static_cast<int>(c.year), static_cast<int>(c.month), static_cast<int>(c.day));
    return b;
}

std::string TimeText(const GpsCalendarTime& c) {
    const char sep = CurrentFormatSettings().timeSeparator;
    // Seconds are rounded down, so 59.9999 shows as 59 and never as 60.
    return Pad2(c.hour) + sep + Pad2(c.minute) + sep + Pad2(static_cast<int>(std::floor(c.seconds)));
}

}  // namespace

// Two-digit years are completed: 49 becomes 2049 and 50 becomes 1950. An impossible date throws
// EConvertError, but hour, minute and seconds are not checked and carry over, so hour 24 gives
// midnight of the next day.
GpsTime EncodeGpsTime(int year, int month, int day, int hour, int minute, double seconds) {
    if (year < 50) {
        year += 2000;
    } else if (year < 100) {
        year += 1900;
    }
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || year > 9999)
        throw EConvertError(FormatText("Invalid argument to date encode: %d-%d-%d", year, month, day));
    const int64_t days = DaysFromCivil(year, month, day) - kGpsEpochDay;
    const int64_t whole = ((days * 24 + hour) * 60 + minute) * 60;
    return whole * kTicksPerSecond + RoundTicks(static_cast<long double>(seconds) * kTicksPerSecond);
}

GpsCalendarTime DecodeGpsTimeAsUtc(GpsTime t) { return DecodeGpsTime(t - L(t)); }

// Zero means no time and stays zero here and in DecimalYearToGpsTime. Both count 365 days for a
// year, leap years included.
double GpsTimeToDecimalYear(GpsTime t) {
    if (t == 0) return 0;
    return DecodeGpsTime(t).year + (GpsTimeDayOfYear(t) - 0.5) / 365.0;
}

GpsTime DecimalYearToGpsTime(double y) {
    if (y == 0) return 0;
    const double whole = std::trunc(y);
    const GpsTime start = EncodeGpsTime(static_cast<int>(whole), 1, 1, 0, 0, 0);
    // For 2001.5 this adds 182.5 days to 1 January 2001 and takes off 5000 ticks, half a second: 2
    // July, 11:59:59.5.
    return RoundTicks(static_cast<long double>(start) +
                      static_cast<long double>(y - whole) * 365 * 86400 * kTicksPerSecond - 5000);
}

GpsTime SystemTimeToGpsTime(const SystemTime& st) {
    return EncodeGpsTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond + st.wMilliseconds / 1000.0);
}

SystemTime GpsTimeToSystemTime(GpsTime t) {
    const GpsCalendarTime c = DecodeGpsTime(t);
    SystemTime st{};
    st.wYear = c.year;
    st.wMonth = c.month;
    st.wDay = c.day;
    st.wHour = c.hour;
    st.wMinute = c.minute;
    st.wSecond = static_cast<uint16_t>(std::floor(c.seconds));
    // FloorMod keeps the fraction positive for times before 1980 too; ten ticks make a millisecond
    // and the rest is dropped.
    st.wMilliseconds = static_cast<uint16_t>(FloorMod(t, kTicksPerSecond) / 10);
    return st;
}

GpsTime CurrentGpsTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return (static_cast<int64_t>(ts.tv_sec) - kUnixToGpsSeconds) * kTicksPerSecond + ts.tv_nsec / 100000;
}

// Integer division finds the leap-year cycle: 2023 / 4 * 4 = 2020.
GpsTime FourYearCycleStartOfYear(int year) { return EncodeGpsTime(year / 4 * 4, 1, 1, 0, 0, 0); }

GpsTime FourYearCycleStart(GpsTime t) { return FourYearCycleStartOfYear(DecodeGpsTime(t).year); }

// Pairs without a direct rule recurse by way of GPS time or UTC. An unknown scale returns t
// unchanged. With 18 leap seconds, GLONASS 15:00:00 is UTC 12:00:00 and GPS 12:00:18.
GpsTime ConvertTimeScale(int from, int to, GpsTime t) {
    if (from == to) return t;
    switch (from) {
        case tsGPS:
            switch (to) {
                case tsGLONASS: return t + kThreeHours - L(t);
                case tsUTC: return t - L(t);
                case tsLocal: return UtcToLocalTime(t - L(t));
                default: return t;
            }
        case tsGLONASS: {
            const GpsTime u = t - kThreeHours;
            return ConvertTimeScale(tsGPS, to, u + L(u));
        }
        case tsUTC:
            if (to == tsLocal) return UtcToLocalTime(t);
            return ConvertTimeScale(tsGPS, to, t + L(t));
        case tsLocal: return ConvertTimeScale(tsUTC, to, LocalTimeToUtc(t));
        default: return t;
    }
}

GpsTime GlonassTimeToGpsTime(GpsTime t) { return ConvertTimeScale(tsGLONASS, tsGPS, t); }
GpsTime GpsTimeToUtc(GpsTime t) { return ConvertTimeScale(tsGPS, tsUTC, t); }

GpsTime UtcToLocalTime(GpsTime utc) {
    // The offset of the zone rules valid at that instant (tzdata, TZ).
    const time_t secs = static_cast<time_t>(FloorDiv(utc, kTicksPerSecond) + kUnixToGpsSeconds);
    tm local{};
    // If the system cannot convert the instant, UTC is returned as local time.
    if (!localtime_r(&secs, &local)) return utc;
    return utc + static_cast<int64_t>(local.tm_gmtoff) * kTicksPerSecond;
}

// The zone offset depends on the UTC instant being sought, so the first guess takes the offset at
// t read as UTC. If the guess does not map back to t, the offset at the guess is used. Where
// clocks go from +1 h to +2 h at 01:00 UTC, local 01:30 that day first gives 23:30, which maps to
// 00:30; the second step gives the right 00:30 UTC.
GpsTime LocalTimeToUtc(GpsTime t) {
    const int64_t d = UtcToLocalTime(t) - t;
    GpsTime f = t - d;
    if (UtcToLocalTime(f) != t) f = t - (UtcToLocalTime(f) - f);
    return f;
}

double LocalDateTimeToUtc(double localDateTime) {
    return GpsTimeToDateTime(LocalTimeToUtc(DateTimeToGpsTime(localDateTime)));
}

std::string GpsTimeToStr(int scale, GpsTime t) {
    const GpsTime v = ConvertTimeScale(tsGPS, scale, t);
    const GpsCalendarTime c = DecodeGpsTime(v);
    std::string s = DateText(c);
    // Midnight in the target scale is written as a bare date.
    if (FloorMod(v, kTicksPerDay) != 0) s += " " + TimeText(c);
    return s;
}

std::string GpsTimeToDateStr(int scale, GpsTime t) {
    return DateText(DecodeGpsTime(ConvertTimeScale(tsGPS, scale, t)));
}

std::string GpsDayToDateStr(int64_t dayNumber, int scale) {
    return DateText(DecodeGpsTime(ConvertTimeScale(tsGPS, scale, dayNumber * kTicksPerDay)));
}

// Reads the text by the user's locale as a time in the given scale and returns GPS time; text that
// is no date throws EConvertError.
GpsTime StrToGpsTime(std::string_view text, int scale) {
    TDateTime d = 0;
    if (VarDateFromStr(text, LOCALE_USER_DEFAULT, 0, d) != S_OK)
        throw EConvertError("'" + std::string(text) + "' is not a valid date and time");
    return ConvertTimeScale(scale, tsGPS, DateTimeToGpsTime(d));
}

}  // namespace qvx
