// Calendar conversions of the maps databases: the modified Julian day of a
// Gregorian date (1858-11-17 is day 0), the database time (days, MJD plus
// the UTC fraction of the day) back to its calendar parts, and decimal years.
#pragma once

#include <chrono>
#include <cstdint>

namespace DbTime {

int grday_to_mjday(int year, int month, int day);

// The parts of a database time, milliseconds rounded to the nearest.
struct CalendarTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milliseconds = 0;
};
bool time_DBToSYSTEMTIME(double dbTime, CalendarTime& out);

}  // namespace DbTime

namespace Gnss {

// The year with the elapsed fraction of it (2016-07-02 00:00 UTC is 2016.5
// in the leap year 2016: day 183 of 366).
double DecimalYear(std::chrono::system_clock::time_point t);
double GetCurrentDecimalYear();

}  // namespace Gnss
