#include "GpsCivilTime.h"

#include "utils/CivilDays.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>

namespace fieldlink {
namespace {

constexpr int64_t kGpsEpochUnix = 315964800;  // 1980-01-06 00:00:00 UTC
constexpr int64_t kWeek = 7 * 86400;

// UTC dates on which GPS-UTC grew by one second (IERS bulletins C).
struct Leap {
    int year, month;
};
constexpr Leap kLeaps[] = {{1981, 7}, {1982, 7}, {1983, 7}, {1985, 7}, {1988, 1}, {1990, 1}, {1991, 1}, {1992, 7}, {1993, 7},
                           {1994, 7}, {1996, 1}, {1997, 7}, {1999, 1}, {2006, 1}, {2009, 1}, {2012, 7}, {2015, 7}, {2017, 1}};

}  // namespace

int GpsUtcOffset(int64_t gpsSeconds) {
    // GPS instants at which each leap takes effect: 00:00:00 UTC of its date
    // plus the offset in force up to then.
    static const auto kSteps = [] {
        std::array<int64_t, std::size(kLeaps)> steps{};
        for (std::size_t i = 0; i < steps.size(); ++i)
            steps[i] =
                civil::DaysFromCivil(kLeaps[i].year, kLeaps[i].month, 1) * 86400 - kGpsEpochUnix + static_cast<int64_t>(i) + 1;
        return steps;
    }();
    return static_cast<int>(std::upper_bound(kSteps.begin(), kSteps.end(), gpsSeconds) - kSteps.begin());
}

CivilTime UtcOf(std::time_t t) {
    // Days to a civil date without the C library's time-zone lock.
    const int64_t secs = static_cast<int64_t>(t);
    int64_t days = secs / 86400, rem = secs % 86400;
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    const civil::Date c = civil::CivilFromDays(days);
    return {c.year, c.month, c.day, static_cast<int>(rem / 3600), static_cast<int>(rem % 3600 / 60), static_cast<int>(rem % 60)};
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
