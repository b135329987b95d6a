// GPS time of a field job's survey records turned into UTC: the stored 10-bit
// week is resolved to the full week nearest a reference date (the PC's date),
// and GPS-UTC is taken from the leap seconds in force at that instant.
#pragma once

#include <cstdint>
#include <ctime>

namespace fieldlink {

struct CivilTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Leap seconds between GPS time and UTC at a GPS instant (seconds since
// 1980-01-06 00:00:00 GPS).
int GpsUtcOffset(int64_t gpsSeconds);

// All zero when the record holds no time (week and milliseconds both 0).
// A stored week of 1024 or more is taken as a full week number.
CivilTime GpsTimeToUtc(int32_t week, int32_t milliseconds, std::time_t reference);

CivilTime UtcOf(std::time_t t);

}  // namespace fieldlink
