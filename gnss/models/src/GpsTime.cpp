#include "gnss/models/GpsTime.h"

#include "gnss/models/Calendar.h"
#include "gnss/models/Geodesy.h"

#include <cmath>

namespace gnss::models {

namespace {

int64_t RoundTicks(long double v) { return static_cast<int64_t>(std::llrint(v)); }

}  // namespace

int64_t GpsTimeToDayNumber(GpsTime t) { return t / kTicksPerDay; }
int64_t GpsTimeToWeek(GpsTime t) { return t / kTicksPerWeek; }
GpsTime GpsTimeDayStart(GpsTime t) { return GpsTimeToDayNumber(t) * kTicksPerDay; }
GpsTime GpsTimeWeekStart(GpsTime t) { return GpsTimeToWeek(t) * kTicksPerWeek; }
int64_t GpsTimeOfWeek(GpsTime t) { return t - GpsTimeWeekStart(t); }
int64_t GpsTimeOfDay(GpsTime t) { return t - GpsTimeDayStart(t); }
int64_t GpsSecondOfDay(GpsTime t) { return (t / kTicksPerSecond) % 86400; }
int64_t GpsSecondOfWeek(GpsTime t) { return (t / kTicksPerSecond) % 604800; }

GpsTime WeekSecondsToGpsTime(int week, double secondsOfWeek) {
    return static_cast<int64_t>(week) * kTicksPerWeek + RoundTicks(static_cast<long double>(secondsOfWeek) * kTicksPerSecond);
}

GpsTime CalendarToGpsTime(int year, int month, int day, int hour, int minute, double seconds) {
    const int64_t days = DaysFromCivil(year, month, day) - kGpsEpochDay;
    const int64_t whole = ((days * 24 + hour) * 60 + minute) * 60;
    return whole * kTicksPerSecond + RoundTicks(static_cast<long double>(seconds) * kTicksPerSecond);
}

GpsTime FourYearCycleStart(GpsTime t) {
    const int year = DecodeGpsTime(t).year / 4 * 4;
    return (DaysFromCivil(year, 1, 1) - kGpsEpochDay) * kTicksPerDay;
}

GpsCalendarTime DecodeGpsTime(GpsTime t) {
    // Floor division, so that times before the epoch decode to real dates.
    const int64_t day = FloorDiv(t, kTicksPerDay);
    const int64_t tod = t - day * kTicksPerDay;
    const CivilDate c = CivilFromDays(day + kGpsEpochDay);
    const int64_t s = tod / kTicksPerSecond;
    GpsCalendarTime r{};
    r.year = static_cast<uint16_t>(c.year);
    r.month = static_cast<uint16_t>(c.month);
    r.day = static_cast<uint16_t>(c.day);
    r.hour = static_cast<uint16_t>(s / 3600);
    r.minute = static_cast<uint16_t>(s / 60 % 60);
    r.seconds = static_cast<double>(s % 60) + static_cast<double>(tod % kTicksPerSecond) / kTicksPerSecond;
    return r;
}

int GpsTimeDayOfYear(GpsTime t) {
    const GpsCalendarTime c = DecodeGpsTime(t);
    return static_cast<int>(DaysFromCivil(c.year, c.month, c.day) - DaysFromCivil(c.year, 1, 1) + 1);
}

GpsTime DateTimeToGpsTime(double d) {
    const double day = std::floor(d);
    return (static_cast<int64_t>(day) - kGpsEpochDay) * kTicksPerDay +
           RoundTicks((static_cast<long double>(d) - day) * kTicksPerDay);
}

double GpsTimeToDateTime(GpsTime t) {
    const int64_t day = FloorDiv(t, kTicksPerDay);
    return static_cast<double>(day + kGpsEpochDay) +
           static_cast<double>(t - day * kTicksPerDay) / static_cast<double>(kTicksPerDay);
}

double UtcOffsetByParams(int week, const UtcParams& p, double x) {
    int w = week % 256 - (p.WNt % 256);
    if (w > 128) w -= 256;
    if (w < -128) w += 256;
    return p.dtLS + p.A0 + static_cast<double>(p.A1) * (x - p.tot + w * 604800.0);
}

double UtcOffsetAt(const UtcParams& p, GpsTime t) {
    return UtcOffsetByParams(static_cast<int>(GpsTimeToWeek(t)), p, static_cast<double>(GpsTimeOfWeek(t)) / kTicksPerSecond);
}

}  // namespace gnss::models
