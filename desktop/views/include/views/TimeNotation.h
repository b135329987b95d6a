// The nine notations of a GPS time value (0.1 ms ticks since 1980-01-06)
// that the time frames and the time converter read and show: GPS seconds,
// GPS week and seconds of week, GPS, UTC and local date-time values, MJD and
// seconds of day (UTC), GPS week and day of week, year and day of year (UTC).
// No week rollover is applied; leap seconds come from the parameter tables.
#pragma once

#include <cstdint>

namespace qvx {

// The two numbers of a notation (modes 0, 1, 5 to 8; mode 0 uses First only);
// modes 2 to 4 give the date-time value (days since 1899-12-30) in First.
struct RTimeNotation {
    double First = 0, Second = 0;
};

RTimeNotation ToTimeNotation(int mode, int64_t gpsTime);
// Modes 5 to 8 truncate both numbers to whole values first, as their editors do.
int64_t FromTimeNotation(int mode, RTimeNotation value);

// The converter's rows: modes and labels, top to bottom.
struct RConverterRow {
    int Mode;
    const char* Label;
};
inline constexpr RConverterRow kConverterRows[] = {{0, "GPS (sec)"}, {1, "GPS (week/sec)"}, {2, "GPS (date/time)"}, {3, "UTC"},
                                                   {5, "MJD"},       {6, "Week"},           {7, "Day of year"}};

}  // namespace qvx
