/*
 * Makes readable ids from the clock, lengthening the text only as far as needed to tell an id from
 * the one before it. Each call reads the clock, compares the reading with the last one accepted,
 * and picks a form: to the second, with milliseconds, or with a counter added. The remembered time
 * and counter change only once the buffer is known to be large enough, so a refused call does not
 * disturb the sequence.
 */
#include "dbschema/TimeIDGenerator.h"

#include <chrono>
#include <ctime>
#include <string>

namespace dbschema {
namespace {

bool SameSecond(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour && a.wMinute == b.wMinute &&
           a.wSecond == b.wSecond;
}

// Pads with zeros on the left but never cuts: 7 at width 3 gives "007", while 1001 at width 3
// stays "1001".
void Digits(std::u16string& out, unsigned value, int width) {
    std::string s = std::to_string(value);
    if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), '0');
    for (char c : s) out += static_cast<char16_t>(c);
}

}  // namespace

SYSTEMTIME TimeIDGenerator::LocalTime() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    SYSTEMTIME st;
    // The C library counts years from 1900 and months from 0, so 116 and 3 stand for 2016 and
    // April.
    st.wYear = static_cast<uint16_t>(tm.tm_year + 1900);
    st.wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
    st.wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
    st.wDay = static_cast<uint16_t>(tm.tm_mday);
    st.wHour = static_cast<uint16_t>(tm.tm_hour);
    st.wMinute = static_cast<uint16_t>(tm.tm_min);
    st.wSecond = static_cast<uint16_t>(tm.tm_sec);
    // The remainder takes the sign of the count, which is negative before 1970; -250 becomes 750,
    // keeping the field within 0 to 999.
    st.wMilliseconds = static_cast<uint16_t>(ms < 0 ? ms + 1000 : ms);
    return st;
}

TimeIDGenerator::TimeIDGenerator(Clock clock) : clock_(std::move(clock)) {}

// With a zeroed last time no real reading falls in the same second, so the next id takes the short
// form again.
void TimeIDGenerator::Reset() {
    last_ = SYSTEMTIME{};
    counter_ = 0;
}

bool TimeIDGenerator::GenerateID(char16_t* buffer, unsigned capacity, std::u16string* datePart) {
    if (!buffer) return false;
    current_ = clock_();
    int form = 0;  // 0: to the second, 1: with milliseconds, 2: with a counter
    if (SameSecond(current_, last_)) form = current_.wMilliseconds == last_.wMilliseconds ? 2 : 1;
    const uint16_t counter = form == 2 ? static_cast<uint16_t>(counter_ + 1) : 0;
    // A counter of 1000 or more gets more digits rather than a character past '9'.
    const unsigned counterDigits = counter >= 1000 ? static_cast<unsigned>(std::to_string(counter).size()) : 3;
    // Units needed, terminator included: 19 + 1 for "2016-04-19 14.03.07", four more for ".412",
    // then a blank and the counter digits, 28 in all for " 001".
    const unsigned need = form == 0 ? 20 : form == 1 ? 24 : 25 + counterDigits;
    if (capacity < need) return false;
    counter_ = counter;
    last_ = current_;

    std::u16string id;
    Digits(id, current_.wYear, 4);
    id += u'-';
    Digits(id, current_.wMonth, 2);
    id += u'-';
    Digits(id, current_.wDay, 2);
    id += u' ';
    // The date part is taken here, with its trailing blank, before the time is appended.
    if (datePart) *datePart = id;
    Digits(id, current_.wHour, 2);
    id += u'.';
    Digits(id, current_.wMinute, 2);
    id += u'.';
    Digits(id, current_.wSecond, 2);
    if (form >= 1) {
        id += u'.';
        Digits(id, current_.wMilliseconds, 3);
    }
    if (form == 2) {
        id += u' ';
        Digits(id, counter_, 3);
    }
    id.copy(buffer, id.size());
    buffer[id.size()] = u'\0';
    return true;
}

bool TimeIDGenerator::GenerateID(std::u16string& id, unsigned, std::u16string* datePart) {
    // The longest form, with a four-digit year and a five-digit counter, takes 30 units.
    char16_t buffer[32];
    if (!GenerateID(buffer, 32, datePart)) return false;
    id = buffer;
    return true;
}

TimeIDGenerator& GetTimeIDGenerator() {
    static TimeIDGenerator generator;
    return generator;
}

}  // namespace dbschema
