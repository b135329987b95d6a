/*
 * Walks a SINEX text line by line and hands out the data lines inside its +TITLE and -TITLE
 * markers, each with the title of the open block. The constructor takes the first line as the
 * header, and each call to Next moves on to one more data line, passing over comments and lines
 * between blocks. A misplaced marker sets both error_ and done_, so a false return means either
 * the end or a failure, and error_ tells them apart.
 */
#include "gnss/files/SinexBlocks.h"

namespace gnss::files {

namespace {

std::string_view FirstWord(std::string_view s) {
    s = TrimView(s);
    const size_t e = s.find_first_of(" \t");
    return e == std::string_view::npos ? s : s.substr(0, e);
}

}  // namespace

bool ReadSinexEpoch(std::string_view field, SinexEpoch& t, int pivot) {
    const std::string_view s = TrimView(field);
    t = SinexEpoch{};
    const size_t a = s.find(':'), b = a == std::string_view::npos ? a : s.find(':', a + 1);
    // Accepts YY:DDD:SSSSS or YYYY:DDD:SSSSS: 24:015:43200 has its colons at 2 and 6 and is 12
    // characters long.
    if (b == std::string_view::npos || (a != 2 && a != 4) || b != a + 4 || s.size() != b + 6) return false;
    for (size_t i = 0; i < s.size(); ++i)
        if (i != a && i != b && !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    int y = 0, d = 0, sec = 0;
    std::from_chars(s.data(), s.data() + a, y);
    std::from_chars(s.data() + a + 1, s.data() + b, d);
    std::from_chars(s.data() + b + 1, s.data() + s.size(), sec);
    // All zeros succeeds but leaves t as default constructed, so callers must still check whether
    // an epoch was given.
    if (y == 0 && d == 0 && sec == 0) return true;
    // With a pivot of 80, year 24 becomes 2024 and 95 becomes 1995.
    if (a == 2) y += y < pivot ? 2000 : 1900;
    if (d < 1 || d > 366 || sec > 86400) return false;
    t.Year = y, t.Day = d, t.Second = sec;
    return true;
}

double SinexEpoch::GpsSeconds() const { return GpsSecondsOf(Year, 1, 1, 0, 0, 0) + (Day - 1) * 86400.0 + Second; }

double SinexEpoch::DecimalYear() const {
    const bool leap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
    // Day 184 of the leap year 2024 at second 0 gives 2024 + 183/366 = 2024.5.
    return Year + ((Day - 1) + Second / 86400.0) / (leap ? 366.0 : 365.0);
}

SinexBlocks::SinexBlocks(std::string_view text) : lines_{text} {
    if (!lines_.Next(header_)) done_ = true;
}

bool SinexBlocks::Next(std::string_view& title, std::string_view& line) {
    std::string_view l;
    while (!done_ && lines_.Next(l)) {
        if (l.empty() || l[0] == '*') continue;
        if (l[0] == '+') {
            const std::string t(TrimView(l.substr(1)));
            if (!open_.empty()) {
                error_ = AtLine(lines_.number, "a block (" + t + ") starts inside " + open_);
                return done_ = true, false;
            }
            if (t.empty()) {
                error_ = AtLine(lines_.number, "a block without a title");
                return done_ = true, false;
            }
            open_ = t;
            opened_.insert(std::string(FirstWord(t)));
            continue;
        }
        if (l[0] == '-') {
            const std::string_view t = FirstWord(l.substr(1));
            // Just the first words are compared, so -SOLUTION/MATRIX_ESTIMATE closes a block whose
            // title goes on with L COVA.
            if (open_.empty() || t != FirstWord(open_)) {
                error_ = AtLine(lines_.number, open_.empty() ? "a block (" + std::string(t) + ") ends where none is open"
                                                             : "a block (" + std::string(t) + ") ends inside " + open_);
                return done_ = true, false;
            }
            open_.clear();
            continue;
        }
        if (l[0] == '%') {
            if (!open_.empty()) {
                error_ = AtLine(lines_.number, "a header or footer line inside the block " + open_);
            }
            return done_ = true, false;
        }
        if (open_.empty()) continue;
        // title is a view of open_, so it must be used or copied before the next call, which may
        // clear or replace that string.
        title = open_;
        line = l;
        return true;
    }
    if (!done_ && !open_.empty()) error_ = AtLine(lines_.number, "the text ends inside the block " + open_ + " (cut short?)");
    done_ = true;
    return false;
}

}  // namespace gnss::files
