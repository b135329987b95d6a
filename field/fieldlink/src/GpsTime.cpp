#include "GpsTime.h"

#include <cstdlib>

namespace fieldlink {
namespace {

constexpr int64_t kGpsEpochUnix = 315964800;  // 1980-01-06 00:00:00 UTC
constexpr int64_t kWeek = 7 * 86400;

int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// UTC dates on which GPS-UTC grew by one second (IERS bulletins C).
struct Leap {
    int year, month;
};
constexpr Leap kLeaps[] = {{1981, 7}, {1982, 7}, {1983, 7}, {1985, 7}, {1988, 1}, {1990, 1},
                           {1991, 1}, {1992, 7}, {1993, 7}, {1994, 7}, {1996, 1}, {1997, 7},
                           {1999, 1}, {2006, 1}, {2009, 1}, {2012, 7}, {2015, 7}, {2017, 1}};

}  // namespace

int GpsUtcOffset(int64_t gpsSeconds) {
    int offset = 0;
    for (const Leap& l : kLeaps) {
        // The leap takes effect at 00:00:00 UTC of the date, which is that
        // instant plus the offset so far in GPS time.
        const int64_t utc = DaysFromCivil(l.year, l.month, 1) * 86400 - kGpsEpochUnix;
        if (gpsSeconds >= utc + offset + 1) ++offset;
    }
    return offset;
}

CivilTime UtcOf(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

CivilTime GpsTimeToUtc(int32_t week, int32_t milliseconds, std::time_t reference) {
    if (week == 0 && milliseconds == 0) return {};
    int64_t fullWeek = week;
    if (week >= 0 && week < 1024) {
        // The candidate week nearest the reference date.
        const int64_t refWeek = (static_cast<int64_t>(reference) - kGpsEpochUnix) / kWeek;
        fullWeek = week;
        while (std::llabs(fullWeek + 1024 - refWeek) < std::llabs(fullWeek - refWeek)) fullWeek += 1024;
    }
    const int64_t gps = fullWeek * kWeek + milliseconds / 1000;
    return UtcOf(static_cast<std::time_t>(kGpsEpochUnix + gps - GpsUtcOffset(gps)));
}

}  // namespace fieldlink
