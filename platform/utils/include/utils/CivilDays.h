// Proleptic Gregorian days in exact integer arithmetic for any year, and the
// epochs of the date values (days from 1899-12-30, the convention of the
// project databases and of Jet) that the program converts between.
#pragma once

#include <cstdint>

namespace civil {

// 1970-01-01, the Unix epoch, as a date value.
inline constexpr int64_t kUnixEpochDateValue = 25569;
// 1980-01-06, the start of GPS week 0, as a date value.
inline constexpr int64_t kGpsEpochDateValue = 29226;

struct Date {
    int year;
    int month;  // 1..12
    int day;    // 1..31
};

// Days from 1970-01-01 of year-month-day, after H. Hinnant's days_from_civil:
// the year is counted from March so that the leap day ends it, and split in
// 400-year eras of 146097 days. No range check of month and day.
constexpr int64_t DaysFromCivil(int64_t year, int month, int day) {
    const int64_t y = year - (month <= 2);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * ((month + 9) % 12) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 days lie between 0000-03-01 and 1970-01-01.
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil.
constexpr Date CivilFromDays(int64_t days) {
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
}

// The epochs agree with the calendar: day 0 of the date values is 1899-12-30.
static_assert(DaysFromCivil(1899, 12, 30) + kUnixEpochDateValue == 0);
static_assert(DaysFromCivil(1980, 1, 6) + kUnixEpochDateValue == kGpsEpochDateValue);

}  // namespace civil
