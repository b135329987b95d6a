/*
 * Writes an angle as text by going through a printf-like pattern twice. The first pass finds the
 * finest decimals asked of minutes or seconds. The angle is then rounded once to that unit and
 * split by integer division, so a carry reaches minutes and degrees together. The second pass
 * copies plain text and prints each directive from the split parts. Format can change the object:
 * an angle out of range marks it invalid, and later calls then return empty text as well.
 */
#include "AngleFormatter.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace cogo_impl {
namespace {

constexpr const char* kDirectiveLetters = "HDMSChdmsc%";
constexpr const char* kDirectiveChars = "-+ #0123456789.l";

// The precision of a printf directive text ("%08.5"), or fallback when it names none.
int Precision(const std::string& directive, int fallback) {
    // A dot without digits means precision 0, as in printf. "%08.5" gives 5, while "%08" has no
    // dot and gives the fallback.
    const auto dot = directive.find('.');
    if (dot == std::string::npos) return fallback;
    int p = 0;
    for (size_t i = dot + 1; i < directive.size() && directive[i] >= '0' && directive[i] <= '9'; ++i)
        p = p * 10 + (directive[i] - '0');
    return p;
}

struct Directive {
    size_t start, letter;  // positions of the % and of its letter
};

// The directive starting at the % at position i; letter npos when the rest of
// the pattern holds no directive letter.
Directive Next(const std::string& pattern, size_t i) {
    // The search starts after the % itself, so in "%%" the second one is found as the letter.
    // Characters that do not belong may lie in between; Format checks for them.
    const size_t letter = pattern.find_first_of(kDirectiveLetters, i + 1);
    return {i, letter};
}

// Printing a number by a directive text of the pattern; only flags, width and
// precision are passed to printf.
template <class T>
std::string Print(std::string directive, char conversion, T value) {
    std::string clean;
    // The length modifier must go because the values are passed as int or double; "%ld" with an
    // int would be undefined behaviour.
    for (char c : directive)
        if (c != 'l') clean += c;
    clean += conversion;
    char buf[128];
    const int n = std::snprintf(buf, sizeof buf, clean.c_str(), value);
    if (n < 0) return std::string();
    // snprintf returns the length the full text would need, which can exceed the buffer, so the
    // copy is capped at the 127 characters really written.
    return std::string(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

}  // namespace

std::string AngleFormatter::Format(const std::string& given) {
    // The test is written as a negated range so that NaN, which fails both comparisons, is
    // rejected too.
    if (!(value_ >= -180 && value_ <= 180)) {
        kind_ = kInvalid;
        value_ = 0;
    }
    if (kind_ == kInvalid) return std::string();
    const std::string pattern = given.empty() ? std::string("%H%D %m") : given;

    // The finest unit shown, to which the value is rounded before it is split.
    int secondsPrecision = -1, minutesPrecision = -1;
    for (size_t i = pattern.find('%'); i != std::string::npos;) {
        const Directive d = Next(pattern, i);
        if (d.letter == std::string::npos) break;
        const std::string directive = pattern.substr(d.start, d.letter - d.start);
        const char c = pattern[d.letter];
        // The fallback 6 is printf's own default for %f, so rounding here and printing later agree
        // on the decimals.
        if (c == 's') secondsPrecision = std::max(secondsPrecision, Precision(directive, 6));
        if (c == 'S') secondsPrecision = std::max(secondsPrecision, 0);
        if (c == 'm') minutesPrecision = std::max(minutesPrecision, Precision(directive, 6));
        i = pattern.find('%', d.letter + 1);
    }
    const double a = std::fabs(value_);
    // These truncated parts stand when the pattern shows neither seconds nor decimal minutes. The
    // 1e-9 makes up for binary fractions just below a whole: 12.1 leaves 0.1 * 60 =
    // 5.99999999999998, which would read 5 minutes instead of 6.
    long long D = static_cast<long long>(std::trunc(a + 1e-9));
    long long M = static_cast<long long>(std::trunc((a + 1e-9 - std::trunc(a + 1e-9)) * 60));
    long long S = 0;
    double minutes = (a + 1e-9 - std::trunc(a + 1e-9)) * 60;
    double seconds = ((a + 1e-9) * 60 - std::trunc((a + 1e-9) * 60)) * 60;
    if (secondsPrecision >= 0 || minutesPrecision >= 0) {
        const bool bySeconds = secondsPrecision >= 0;
        // Seconds take precedence over minutes as the finer unit. At 9 decimals the largest count
        // is 180 * 3600 * 1e9 = 6.48e14, which a double still holds exactly.
        const int p = std::min(bySeconds ? secondsPrecision : minutesPrecision, 9);
        const long long scale = static_cast<long long>(std::pow(10.0, p));
        const long long perDegree = (bySeconds ? 3600 : 60) * scale;
        // With "%D %M %S", 12.99999 degrees is 46799.964 seconds, rounded to 46800, which splits
        // into 13, 0 and 0.
        const long long units = std::llround(a * static_cast<double>(perDegree));
        D = units / perDegree;
        const long long rest = units % perDegree;
        if (bySeconds) {
            M = rest / (60 * scale);
            const long long secondUnits = rest % (60 * scale);
            S = secondUnits / scale;
            seconds = static_cast<double>(secondUnits) / static_cast<double>(scale);
            minutes = M + seconds / 60;
        } else {
            M = rest / scale;
            minutes = static_cast<double>(rest) / static_cast<double>(scale);
            seconds = (minutes - static_cast<double>(M)) * 60;
            S = static_cast<long long>(std::trunc(seconds + 0.5));
        }
    }
    const long long C = value_ < 0 ? -D : D;

    std::string out;
    size_t i = 0;
    while (i < pattern.size()) {
        const size_t percent = pattern.find('%', i);
        if (percent == std::string::npos) {
            out.append(pattern, i, std::string::npos);
            break;
        }
        out.append(pattern, i, percent - i);
        const Directive d = Next(pattern, percent);
        if (d.letter == std::string::npos) {
            out.append(pattern, percent, std::string::npos);
            break;
        }
        const std::string directive = pattern.substr(d.start, d.letter - d.start);
        const char c = pattern[d.letter];
        i = d.letter + 1;
        // A directive with a foreign character is copied out as it stands, so "%xD" stays "%xD".
        // The percent sign and the hemisphere letters never reach printf and are exempt.
        if (directive.find_first_not_of(kDirectiveChars, 1) != std::string::npos && c != '%' && c != 'H' && c != 'h') {
            out.append(pattern, d.start, i - d.start);
            continue;
        }
        switch (c) {
            case '%':
                out += '%';
                break;
            case 'H':
            case 'h':
                out += kind_ == kLatitude ? (value_ >= 0 ? 'N' : 'S') : (value_ >= 0 ? 'E' : 'W');
                break;
            case 'C':
                out += Print(directive, 'd', static_cast<int>(C));
                break;
            case 'D':
                out += Print(directive, 'd', static_cast<int>(D));
                break;
            case 'M':
                out += Print(directive, 'd', static_cast<int>(M));
                break;
            case 'S':
                out += Print(directive, 'd', static_cast<int>(S));
                break;
            case 'c':
                // The signed value goes to printf unsplit and is rounded there to the directive's
                // own precision.
                out += Print(directive, 'f', value_);
                break;
            case 'd':
                out += Print(directive, 'f', a);
                break;
            case 'm':
                out += Print(directive, 'f', minutes);
                break;
            case 's':
                out += Print(directive, 'f', seconds);
                break;
        }
    }
    return out;
}

}  // namespace cogo_impl
