#include "coordsys/AngleInput.h"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace qvx {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Strict: optional blanks around, an optional sign, digits with one '.',
// an optional exponent; the whole text.
bool StrictNumber(std::string_view t, double& value) {
    size_t b = 0, e = t.size();
    while (b < e && (t[b] == ' ' || t[b] == '\t')) ++b;
    while (e > b && (t[e - 1] == ' ' || t[e - 1] == '\t')) --e;
    t = t.substr(b, e - b);
    if (t.empty()) return false;
    if (t.front() == '+') t.remove_prefix(1);
    if (t.empty() || t.front() == '+') return false;
    // from_chars would take "inf" and "nan"; a typed value is digits only.
    bool digit = false;
    for (char c : t) {
        if (IsDigit(c))
            digit = true;
        else if (c != '.' && c != '-' && c != 'e' && c != 'E')
            return false;
    }
    if (!digit) return false;
    double v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

double Decimal(const std::string& whole, const std::string& fraction) {
    double v = 0;
    const std::string t = whole + "." + fraction;
    std::from_chars(t.data(), t.data() + t.size(), v);
    return v;
}

double Whole(const std::string& digits) {
    double v = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), v);
    return v;
}

}  // namespace

bool TryStrToFloatAnySep(std::string_view text, double& value) {
    // the last '.' or ',' is the decimal mark; any other comma makes no number ("1,234.5")
    size_t mark = std::string_view::npos, commas = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '.' || text[i] == ',') {
            mark = i;
            commas += text[i] == ',';
        }
    if (mark == std::string_view::npos || text[mark] == '.') return commas == 0 && StrictNumber(text, value);
    if (commas > 1) return false;
    std::string t(text);
    t[mark] = '.';
    return StrictNumber(t, value);
}

bool TryStrToSingleAnySep(std::string_view text, float& value) {
    double d = 0;
    if (!TryStrToFloatAnySep(text, d)) return false;
    value = static_cast<float>(d);
    return true;
}

bool ParseAngleText(std::string_view text, double& value, int& sign) {
    double plain = 0;
    if (TryStrToFloatAnySep(text, plain)) {
        value = plain;
        sign = plain < 0 ? -1 : 1;
        return true;
    }
    value = 0;
    sign = 1;
    std::vector<std::string> groups;  // g0 first: the rightmost group
    std::string sep1, sep2;
    bool inGroup = false;
    // Letters written as unit marks ("12d30m15s"): an 's' right after digits
    // is then the seconds mark, not South.
    bool unitLetters = false;
    for (size_t i = 1; i < text.size(); ++i)
        if ((text[i] == 'm' || text[i] == 'M') && IsDigit(text[i - 1])) unitLetters = true;
    for (size_t i = text.size(); i-- > 0;) {
        const char c = text[i];
        if (IsDigit(c)) {
            if (!inGroup) {
                groups.emplace_back();
                inGroup = true;
                if (groups.size() > 5) break;  // more than four groups: refused below
            }
            groups.back().insert(groups.back().begin(), c);
            continue;
        }
        inGroup = false;
        const bool secondsMark = (c == 's' || c == 'S') && unitLetters && i > 0 && IsDigit(text[i - 1]);
        if (secondsMark) continue;
        if (c == '-' || c == 'S' || c == 's' || c == 'W' || c == 'w')
            sign = -1;
        else if (c == '.' || c == ',') {
            if (groups.size() == 1)
                sep1 += c;
            else if (groups.size() == 2)
                sep2 += c;
        }
    }
    const size_t n = groups.size();
    if (n == 0 || n > 4) {
        value = 0;
        return false;
    }
    const bool point = sep1.size() == 1 && sep2 != sep1;
    // Minutes and seconds are parts of 60: "45 60 00" or "12 30 75" is a typing error, not 46°.
    bool inRange = true;
    auto part = [&](double x) {
        if (x >= 60) inRange = false;
        return x;
    };
    double v = 0;
    switch (n) {
        case 1:
            v = Whole(groups[0]);
            break;
        case 2:
            v = point ? Decimal(groups[1], groups[0]) : Whole(groups[1]) + part(Whole(groups[0])) / 60;
            break;
        case 3:
            v = point ? Whole(groups[2]) + part(Decimal(groups[1], groups[0])) / 60
                      : Whole(groups[2]) + part(Whole(groups[1])) / 60 + part(Whole(groups[0])) / 3600;
            break;
        default:
            v = Whole(groups[3]) + (part(Whole(groups[2])) + part(Decimal(groups[1], groups[0])) / 60) / 60;
    }
    if (!inRange) {
        value = 0;
        sign = 1;
        return false;
    }
    v *= sign;
    // Whole turns come off; halves round to even (540 gives -180).
    if (v > 360) v -= 360 * std::nearbyint(v / 360);
    value = v;
    return true;
}

bool TryParseFloat(std::string_view text, double& value) {
    int sign = 1;
    return ParseAngleText(text, value, sign);
}

}  // namespace qvx
