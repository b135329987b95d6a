// Lines of a text and the fixed-column fields of a line, as the readers of
// RINEX, SP3, clock and ANTEX files take them; numbers in Fortran's forms.
#pragma once

#include <cctype>
#include <cstdint>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "utils/Text.h"

namespace gnss::files {

// Lines of a text without their line ends ("\n" or "\r\n"), numbered from 1,
// the first without a UTF-8 byte-order mark. DOS's end-of-file mark
// (Ctrl-Z), which some Windows writers put after a text file's last line:
// the text ends there.
constexpr char kDosEndOfFile = '\x1a';

// Cuts a line at a DOS end-of-file mark; true where it held one (the text
// ends with that line, or before it where nothing comes before the mark).
inline bool CutAtDosEnd(std::string_view& line) {
    const size_t z = line.find(kDosEndOfFile);
    if (z == std::string_view::npos) return false;
    line = line.substr(0, z);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
}

struct Lines {
    std::string_view text;
    size_t pos = 0;
    int number = 0;
    bool Next(std::string_view& line) {
        if (pos >= text.size()) return false;
        size_t e = text.find('\n', pos);
        if (e == std::string_view::npos) e = text.size();
        line = text.substr(pos, e - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = e + 1;
        if (number == 0) line = text::WithoutUtf8Bom(line);
        if (CutAtDosEnd(line)) {
            pos = text.size();
            if (line.empty()) return false;
        }
        ++number;
        return true;
    }
};

// Columns at .. at + width of a line, fewer where the line is shorter.
inline std::string_view Field(std::string_view line, size_t at, size_t width) {
    if (at >= line.size()) return {};
    return line.substr(at, width);
}

// The label of a RINEX header line, as every reader here tells it: columns
// 61-80 without the blanks and control bytes around it, so that text after
// column 80 is no part of it; a label that runs on across column 80 (written
// a column or two late) is taken whole.
inline std::string HeaderLabel(std::string_view line) {
    if (line.size() <= 60) return {};
    line.remove_prefix(60);
    if (line.size() > 20 && (static_cast<unsigned char>(line[19]) <= ' ' || static_cast<unsigned char>(line[20]) <= ' '))
        line = line.substr(0, 20);
    while (!line.empty() && static_cast<unsigned char>(line.front()) <= ' ') line.remove_prefix(1);
    while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') line.remove_suffix(1);
    return std::string(line);
}

// The text without blanks, tabs and carriage returns at either end.
inline std::string Trim(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\r' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\r' || s[b - 1] == '\t')) --b;
    return std::string(s.substr(a, b - a));
}

// s without the white space around it, as a view into s (free-format rows).
inline std::string_view TrimView(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// s without the blanks and carriage returns at its end, as a view into s
// (names and comments keep the blanks they start with).
inline std::string_view TrimEndView(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A finite number with a D or E exponent (Fortran's output), blanks around
// it; false for blanks alone or anything else. Read in no locale: the
// desktop runs in the user's, where a decimal comma would stop strtod.
inline bool FortranNumber(std::string_view s, double& v) {
    // Most fields are plain decimals of at most 15 digits ("  23456789.123"):
    // their digits as a whole number divided by a power of ten, both exact
    // in a double, is one correctly rounded division, the value from_chars
    // gives. Anything else (an exponent, more digits) takes the full path.
    {
        const char* p = s.data();
        const char* e = p + s.size();
        while (p != e && (*p == ' ' || *p == '\r' || *p == '\t')) ++p;
        while (e != p && (e[-1] == ' ' || e[-1] == '\r' || e[-1] == '\t')) --e;
        const bool negative = p != e && *p == '-';
        if (p != e && (*p == '-' || *p == '+')) ++p;
        const char* const first = p;
        uint64_t whole = 0;
        for (; p != e && static_cast<unsigned>(*p - '0') < 10; ++p) whole = whole * 10 + static_cast<unsigned>(*p - '0');
        long digits = p - first, decimals = 0;
        if (p != e && *p == '.') {
            const char* const fraction = ++p;
            for (; p != e && static_cast<unsigned>(*p - '0') < 10; ++p) whole = whole * 10 + static_cast<unsigned>(*p - '0');
            decimals = p - fraction;
            digits += decimals;
        }
        if (p == e && digits > 0 && digits <= 15) {
            static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
            const double x = static_cast<double>(whole) / kTens[decimals];
            v = negative ? -x : x;
            return true;
        }
    }
    std::string t = Trim(s);
    for (char& c : t)
        if (c == 'D' || c == 'd') c = 'E';
    const char* b = t.data();
    const char* e = b + t.size();
    if (b != e && *b == '+' && ++b != e && (*b == '+' || *b == '-')) return false;
    if (b == e) return false;
    const auto r = std::from_chars(b, e, v);
    return r.ec == std::errc() && r.ptr == e && std::isfinite(v);
}

// A number where a blank field reads as `blank`.
inline bool NumberOr(std::string_view s, double& v, double blank) {
    if (s.find_first_not_of(' ') == std::string_view::npos) {
        v = blank;
        return true;
    }
    return FortranNumber(s, v);
}

// A whole number of at most 1e9 in a number's field; blank reads as 0.
inline bool WholeNumber(std::string_view s, int& v) {
    double d = 0;
    if (!NumberOr(s, d, 0) || d != std::floor(d) || std::fabs(d) > 1e9) return false;
    v = static_cast<int>(d);
    return true;
}

// The blank-separated words of a line.
inline std::vector<std::string> Words(std::string_view s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r')) ++i;
        size_t j = i;
        while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != '\r') ++j;
        if (j > i) out.emplace_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

// The blank-separated numbers of a free-format row (BLQ, ERP), read up to
// the first field that is not a finite number (a leading '+' allowed); true
// when every field was one.
inline bool FreeNumbers(std::string_view row, std::vector<double>& v) {
    v.clear();
    size_t p = 0;
    while (p < row.size()) {
        while (p < row.size() && std::isspace(static_cast<unsigned char>(row[p]))) ++p;
        if (p >= row.size()) break;
        size_t e = p;
        while (e < row.size() && !std::isspace(static_cast<unsigned char>(row[e]))) ++e;
        std::string_view f = row.substr(p, e - p);
        if (f.size() > 1 && f[0] == '+') f.remove_prefix(1);
        double x = 0;
        const auto r = std::from_chars(f.data(), f.data() + f.size(), x);
        if (r.ec != std::errc() || r.ptr != f.data() + f.size() || !std::isfinite(x)) return false;
        v.push_back(x);
        p = e;
    }
    return true;
}

// Every line of a text, as Lines hands them on.
inline std::vector<std::string_view> AllLines(std::string_view text) {
    std::vector<std::string_view> out;
    Lines lines{text};
    for (std::string_view l; lines.Next(l);) out.push_back(l);
    return out;
}

// "line N: what", the form every reader's refusal takes.
inline std::string AtLine(long line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

// GPS seconds since 1980-01-06 of a calendar date and time (proleptic
// Gregorian, no leap seconds: the time scale is the caller's).
inline double GpsSecondsOf(int year, int month, int day, int hour, int minute, double second) {
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long days = static_cast<long>(era) * 146097 + doe - 719468;  // from 1970-01-01
    const long gpsDays = days - 3657;                                  // 1980-01-06
    return gpsDays * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
}

// GPS seconds of six words from `at` on: year month day hour minute second;
// false unless they are a time from 1980 to 2200.
inline bool CalendarWords(const std::vector<std::string>& words, size_t at, double& t) {
    double v[6];
    for (int k = 0; k < 6; ++k)
        if (at + k >= words.size() || !FortranNumber(words[at + k], v[k])) return false;
    if (v[0] < 1980 || v[0] > 2200 || v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31 || v[3] < 0 || v[3] > 24 || v[4] < 0 ||
        v[4] > 59 || v[5] < 0 || v[5] >= 61)
        return false;
    t = GpsSecondsOf(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3]),
                     static_cast<int>(v[4]), v[5]);
    return true;
}

}  // namespace gnss::files
