// The program's one time value: a signed 64-bit count of 0.1 ms ticks since
// 1980-01-06 00:00:00 of its scale, with its conversions to weeks, days,
// calendar dates and date values (days from 1899-12-30), and the broadcast
// UTC parameters' offset. Method: integer arithmetic on the ticks; tick
// counts made from real numbers round to the nearest tick, ties to even.
// Limits: tick counts span +-29 million years, calendar dates the years 0
// to 65535; times before 1980 decode by floor division. Accuracy: exact to the tick. The time scales
// with leap seconds and local time, and the texts, are the desktop's
// gnss/TimeScales.h.
#pragma once

#include <cstdint>

namespace gnss::models {

using GpsTime = int64_t;

constexpr int64_t kTicksPerSecond = 10000;
constexpr int64_t kTicksPerDay = 864000000;
constexpr int64_t kTicksPerWeek = 6048000000;

enum TimeScale : uint8_t { tsGPS = 1, tsGLONASS = 2, tsUTC = 9, tsLocal = 10 };

struct GpsCalendarTime {
    uint16_t year, month, day, hour, minute;
    double seconds;  // whole seconds plus the fraction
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
GpsTime WeekSecondsToGpsTime(int week, double secondsOfWeek);
int GpsTimeDayOfYear(GpsTime t);
GpsCalendarTime DecodeGpsTime(GpsTime t);
// The ticks of a calendar time of the scale (a four-digit year; month, day,
// hour and minute are not checked), the seconds rounded to the tick.
GpsTime CalendarToGpsTime(int year, int month, int day, int hour, int minute, double seconds);
// 1 January of the leap year that opens t's four-year GLONASS cycle.
GpsTime FourYearCycleStart(GpsTime t);
GpsTime DateTimeToGpsTime(double dateTime);
double GpsTimeToDateTime(GpsTime t);
double UtcOffsetByParams(int week, const UtcParams& p, double secondsOfWeek);
double UtcOffsetAt(const UtcParams& p, GpsTime t);

}  // namespace gnss::models
