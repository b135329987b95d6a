/*
 * Converts times between calendar fields, Modified Julian Dates, decimal years and ISO text. A
 * decimal year is the year plus the elapsed share of it, measured between the day numbers of two
 * first Januaries, so leap years are divided by 366 days. ModifiedJulianDate carries that sum and
 * the weekday, and FromMjd turns day numbers back into dates. Both decimal-year directions
 * remember their last answer per thread and need no lock. Input outside the supported years gives
 * 0 or an all-zero time, not an error.
 */
#include "CalendarTime.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace cogo_types {
namespace {

// Julian day number of a date at noon; truncating integer division throughout.
long long JulianDayNumber(long long d, long long m, long long y) {
    // This is -1 for January and February and 0 from March on, which moves those two months to the
    // end of the previous year, so the leap day comes last. It relies on division truncating
    // toward zero: March gives -11 / 12 = 0.
    const long long a = (m - 14) / 12;
    return d - 32075 + 1461 * (y + 4800 + a) / 4 + 367 * (m - 2 - a * 12) / 12 - 3 * ((y + 4900 + a) / 100) / 4;
}

struct Date {
    int year, month;
    double day;
};

Date FromMjd(double mjd) {
    // The nudge of 1e-9 day, about 86 microseconds, lifts a time that rounding left just below a
    // full day or millisecond, since the fields are truncated later.
    mjd += 1e-9;
    const double whole = std::floor(mjd);
    // The constant is the formula's 68569 plus the 2400001 that ModifiedJulianDate takes off.
    long long l = static_cast<long long>(whole) + 2468570;
    const long long n = 4 * l / 146097;
    l -= (146097 * n + 3) / 4;
    const long long i = 4000 * (l + 1) / 1461001;
    l = l - 1461 * i / 4 + 31;
    const long long j = 80 * l / 2447;
    const long long d = l - 2447 * j / 80;
    l = j / 11;
    const long long m = j + 2 - 12 * l;
    const long long y = 100 * (n - 49) + i + l;
    return {static_cast<int>(y), static_cast<int>(m), static_cast<double>(d) + (mjd - whole)};
}

// atoi's reading (spaces, a sign, digits) without its overflow.
int ReadInt(const char* s) {
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    long long v = 0;
    // Digits stop counting once the value passes INT_MAX, so the 64-bit number cannot overflow
    // however long the text is; the clamp follows.
    for (; *s >= '0' && *s <= '9'; ++s)
        if (v < INT_MAX) v = v * 10 + (*s - '0');
    if (v > INT_MAX) v = INT_MAX;
    return static_cast<int>(negative ? -v : v);
}

std::uint16_t DayOfWeek(double mjd) {
    // Day 0 was a Wednesday, so adding 3 makes Sunday 0. The remainder is negative for early dates
    // and is shifted up by a week.
    long long w = (static_cast<long long>(std::trunc(mjd)) + 3) % 7;
    if (w < 0) w += 7;
    return static_cast<std::uint16_t>(w);
}

}  // namespace

double ModifiedJulianDate(double day, int month, int year) {
    const double whole = std::trunc(day);
    // The integer formula sees whole days only, and the fraction is added afterwards. 1 January
    // 2000 has day number 2451545 and gives 51544.
    return static_cast<double>(JulianDayNumber(static_cast<long long>(whole), month, year) - 2400001) + (day - whole);
}

namespace {

// The weekday is left out because the decimal year does not depend on it; the type's own == does
// compare it.
bool SameTime(const CalendarTime& a, const CalendarTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second && a.millisecond == b.millisecond;
}

// Conversions of one computation turn the same few epochs back and forth:
// each thread keeps its last answer of each direction.
struct YearMemo {
    // The flags are needed because a default time or 0 is also a possible input and must not match
    // an empty memo.
    bool toDecimalValid = false, fromDecimalValid = false;
    CalendarTime time;
    double decimal = 0;
    double fromX = 0;
    CalendarTime fromTime;
};
thread_local YearMemo tYearMemo;

double ComputeDecimalYear(const CalendarTime& t) {
    if (t.year <= 1900 || t.year > 2200) return 0;
    const double dayFraction = ((t.millisecond / 1000.0 + t.second) / 60 + t.minute) / 60 + t.hour;
    const double start = ModifiedJulianDate(1, 1, t.year);
    const double end = ModifiedJulianDate(1, 1, t.year + 1);
    // Noon on 2 July 2010 is 182.5 days after the year's start, and 182.5 / 365 gives 2010.5.
    return t.year + (ModifiedJulianDate(t.day + dayFraction / 24, t.month, t.year) - start) / (end - start);
}

}  // namespace

double DecimalYear(const CalendarTime& t) {
    YearMemo& m = tYearMemo;
    if (m.toDecimalValid && SameTime(m.time, t)) return m.decimal;
    m.decimal = ComputeDecimalYear(t);
    m.time = t;
    m.toDecimalValid = true;
    return m.decimal;
}

namespace {

CalendarTime ComputeFromDecimalYear(double x) {
    CalendarTime t;
    // Written as negations so that NaN also ends here, with all fields 0.
    if (!(x > 0) || !(x < 3000)) return t;
    const int year = static_cast<int>(x);
    const double start = ModifiedJulianDate(1, 1, year);
    const double mjd = start + (ModifiedJulianDate(1, 1, year + 1) - start) * (x - year);
    const Date date = FromMjd(mjd);
    // Rounding just below the limit can carry the date into year 3000, so the year is checked
    // again after the conversion.
    if (date.year >= 3000 || date.year < 0) return t;
    const double whole = std::trunc(date.day);
    double f = (date.day - whole) * 24;
    t.year = static_cast<std::uint16_t>(date.year);
    t.month = static_cast<std::uint16_t>(date.month);
    t.day = static_cast<std::uint16_t>(whole);
    t.hour = static_cast<std::uint16_t>(std::trunc(f));
    f = (f - std::trunc(f)) * 60;
    t.minute = static_cast<std::uint16_t>(std::trunc(f));
    f = (f - std::trunc(f)) * 60;
    t.second = static_cast<std::uint16_t>(std::trunc(f));
    f = (f - std::trunc(f)) * 1000;
    t.millisecond = static_cast<std::uint16_t>(std::trunc(f));
    t.dayOfWeek = DayOfWeek(mjd);
    return t;
}

}  // namespace

CalendarTime FromDecimalYear(double x) {
    YearMemo& m = tYearMemo;
    // Bit-for-bit the same input (NaN never equals itself and is computed afresh).
    if (m.fromDecimalValid && m.fromX == x) return m.fromTime;
    m.fromTime = ComputeFromDecimalYear(x);
    m.fromX = x;
    m.fromDecimalValid = true;
    return m.fromTime;
}

CalendarTime ParseIso(const char* text) {
    CalendarTime t;
    if (!text) return t;
    const size_t n = std::strlen(text);
    // A field is read only if the text reaches its last character, so "2010-07-02" yields a date
    // with a zero time. ReadInt stops at the separator that follows.
    auto field = [&](size_t at, size_t needed) { return n >= needed ? static_cast<std::uint16_t>(ReadInt(text + at)) : 0; };
    t.year = field(0, 4);
    t.month = field(5, 7);
    t.day = field(8, 10);
    t.hour = field(11, 13);
    t.minute = field(14, 16);
    t.second = field(17, 19);
    if (n > 22) {
        // The three digits are copied out so that a longer fraction is cut: ".123456" gives 123. A
        // fraction of fewer than three characters is not read, and the milliseconds stay 0.
        const char ms[4] = {text[20], text[21], text[22], 0};
        t.millisecond = static_cast<std::uint16_t>(ReadInt(ms));
    }
    t.dayOfWeek = DayOfWeek(ModifiedJulianDate(t.day, t.month, t.year));
    return t;
}

// "%04d-%02d-%02dT%02d:%02d:%02d.%03d" without printf's cost.
std::string FormatIso(const CalendarTime& t) {
    std::string out;
    out.reserve(24);
    // Digits are collected from the last to the first and written in reverse. The do loop yields
    // one digit even for 0, and the width is a minimum, so a five-digit year is not cut.
    auto put = [&out](unsigned v, int width) {
        char digits[8];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        for (int i = n; i < width; ++i) out += '0';
        while (n) out += digits[--n];
    };
    put(t.year, 4);
    out += '-';
    put(t.month, 2);
    out += '-';
    put(t.day, 2);
    out += 'T';
    put(t.hour, 2);
    out += ':';
    put(t.minute, 2);
    out += ':';
    put(t.second, 2);
    out += '.';
    put(t.millisecond, 3);
    return out;
}

CalendarTime NowUtc() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    // Date and time of day come from the same clock reading, so they cannot fall on different
    // sides of midnight.
    const auto days = floor<std::chrono::days>(now);
    const year_month_day ymd{days};
    const hh_mm_ss hms{floor<milliseconds>(now - days)};
    CalendarTime t;
    t.year = static_cast<std::uint16_t>(static_cast<int>(ymd.year()));
    t.month = static_cast<std::uint16_t>(static_cast<unsigned>(ymd.month()));
    t.day = static_cast<std::uint16_t>(static_cast<unsigned>(ymd.day()));
    t.hour = static_cast<std::uint16_t>(hms.hours().count());
    t.minute = static_cast<std::uint16_t>(hms.minutes().count());
    t.second = static_cast<std::uint16_t>(hms.seconds().count());
    t.millisecond = static_cast<std::uint16_t>(hms.subseconds().count());
    t.dayOfWeek = static_cast<std::uint16_t>(weekday{days}.c_encoding());
    return t;
}

double NowDecimalYear() {
    // The clock to the millisecond, as NowUtc gives it, within the current
    // year's bounds, which each thread keeps until the year changes.
    using namespace std::chrono;
    const auto now = floor<milliseconds>(system_clock::now());
    thread_local sys_time<milliseconds> start{}, end{};
    thread_local int year = 0;
    // Year 0 means nothing is kept yet. The end is exclusive: the first instant of the new year
    // makes the bounds be computed again.
    if (year == 0 || now < start || now >= end) {
        const year_month_day ymd{floor<days>(now)};
        year = static_cast<int>(ymd.year());
        start = sys_days{ymd.year() / January / 1};
        end = sys_days{(ymd.year() + years(1)) / January / 1};
        if (year <= 1900 || year > 2200) {
            // Clearing the year keeps these bounds from being used by the next call, which would
            // otherwise skip the range check.
            year = 0;
            return 0;
        }
    }
    return year + static_cast<double>((now - start).count()) / static_cast<double>((end - start).count());
}

}  // namespace cogo_types
