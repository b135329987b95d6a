// Proleptic Gregorian calendar days as the program's date values count them
// (day 0 = 1899-12-30), in exact integer arithmetic for any year: the
// program's names over utils/CivilDays.h. Method: that header's integer
// arithmetic; exact, for any day an int64 holds.
#pragma once

#include <cstdint>

namespace gnss::models {

struct CivilDate {
    int year;
    int month;  // 1..12
    int day;    // 1..31
};

// The date value of year-month-day (no range check of month and day).
int64_t DaysFromCivil(int year, int month, int day);
CivilDate CivilFromDays(int64_t days);
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// Floor division and the matching non-negative remainder.
inline int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
inline int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

}  // namespace gnss::models
