// Calendar times and decimal-year epochs of positions and systems: Modified
// Julian Dates by the Fliegel-Van Flandern formulas, ISO texts by position.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace cogo_types {

// Year 3000 with all other fields 0 is the invalid time.
struct CalendarTime {
    std::uint16_t year = 0, month = 0, dayOfWeek = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    bool valid() const { return year < 3000; }
    // Eight 16-bit fields without padding: their bytes compare them all at once.
    friend bool operator==(const CalendarTime& a, const CalendarTime& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
};
static_assert(sizeof(CalendarTime) == 8 * sizeof(std::uint16_t));

inline constexpr CalendarTime kInvalidTime{3000, 0, 0, 0, 0, 0, 0, 0};

// MJD of a Gregorian date whose day may carry a fraction.
double ModifiedJulianDate(double day, int month, int year);
// Decimal year; 0 outside the years 1901 to 2200.
double DecimalYear(const CalendarTime& t);
// The calendar time of a decimal year; all fields 0 when x <= 0 or the year is 3000 or later.
CalendarTime FromDecimalYear(double x);
// Fields read by position ("YYYY-MM-DDThh:mm:ss.mmm"); missing fields are 0.
CalendarTime ParseIso(const char* text);
std::string FormatIso(const CalendarTime& t);
CalendarTime NowUtc();
double NowDecimalYear();

}  // namespace cogo_types
