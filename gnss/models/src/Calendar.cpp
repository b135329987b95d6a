#include "gnss/models/Calendar.h"

#include "gnss/models/Geodesy.h"

namespace gnss::models {

int64_t DaysFromCivil(int year, int month, int day) { return civil::DaysFromCivil(year, month, day) + kUnixEpochDay; }

CivilDate CivilFromDays(int64_t days) {
    const civil::Date d = civil::CivilFromDays(days - kUnixEpochDay);
    return {d.year, d.month, d.day};
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace gnss::models
