// GPS-UTC leap seconds valid at a GPS time value (0.1 ms ticks since
// 1980-01-06). Method: the interval holding the date, from the table shipped
// with the program (tzdata's leap-seconds.list, turned into a table at build
// time), or from a source the program sets (the desktop's parameter
// database). Limits: one interval is cached, so it is meant for one thread
// (the main thread); before 1980 and outside every interval, the count of the
// last interval found (0 at first). Exact within the source's dates.
#pragma once

#include <cstdint>

namespace gnss::models {

// One interval of whole days as date values (days from 1899-12-30): `to`
// before `from` means open towards the future.
struct LeapSecondInterval {
    double from = 0, to = 0;
    int count = 0;
};

// A source of intervals: fills the one holding date value `day` and gives
// true, or false when it has none (the previous count then stays).
using LeapSecondSource = bool (*)(int64_t day, LeapSecondInterval& out);

int LeapSecondsAt(int64_t gpsTime);
// The shipped table's interval holding `day`.
bool ShippedLeapSecondInterval(int64_t day, LeapSecondInterval& out);
// Replaces the source (nullptr: the shipped table); the cached interval
// stays until ResetLeapSecondCache.
void SetLeapSecondSource(LeapSecondSource source);
// Forgets the cached interval (after the source's data changed).
void ResetLeapSecondCache();

}  // namespace gnss::models
