/*
 * Converts survey text to numbers and numbers back to text, keeping no state between calls. Float
 * parsing narrows down to one strict decimal reader: the looser entry points first settle which
 * separator is the decimal one, or drop foreign characters, and then hand over the rest. Angles
 * try that plain reading first and are split into digit groups when it fails. Parsers report
 * failure through their result, and callers may rely on the output value after a failure just
 * where a parser says so.
 */
#include "rw5convert/StringConvFunc.h"
#include "utils/Text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace vqt {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number with "." as separator and optional exponent, the whole
// text; no "inf"/"nan" words, which the field software never writes.
bool ParseDecimal(std::string_view s, double& value) {
    s = text::TrimView(s, text::kSpaceTab);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        // The sign is taken off by hand because from_chars accepts no leading plus.
        s.remove_prefix(1);
    }
    // Checked after the sign, so "-inf" and "--5" are refused before from_chars could take them.
    if (s.empty() || !(IsDigit(s.front()) || s.front() == '.')) return false;
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // Leftover characters fail the whole text, as in "12x", and value stays untouched.
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    value = negative ? -v : v;
    return true;
}

// A run too large for a double gives 0, because from_chars leaves v unchanged on overflow.
double DigitsToNumber(const std::string& digits) {
    double v = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), v);
    return v;
}

// Works on the digit text, since leading zeros count here: "05" gives 0.05, not 5.
double DigitsAsFraction(const std::string& digits) {
    std::string text = "0." + digits;
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

}  // namespace

// The last comma or point is the decimal separator and a second one fails the text, so "12,5" is
// 12.5 but "1,234.5" is refused.
bool TryStrToFloatNoSep(std::string_view text, double& value) {
    std::string s(text);
    const auto pos = s.find_last_of(",.");
    if (pos != std::string::npos) s[pos] = '.';
    for (size_t i = 0; i < s.size(); ++i)
        if (i != pos && (s[i] == ',' || s[i] == '.')) return false;
    return ParseDecimal(s, value);
}

bool TryStrToFloatClearChar(std::string_view text, double& value) {
    std::string kept;
    kept.reserve(text.size());
    for (char c : text)
        if (IsDigit(c) || c == ',' || c == '-' || c == '.' || c == 'E' || c == 'e') kept += c;
    return TryStrToFloatNoSep(kept, value);
}

// On failure value is 0. "45 30 15.5 S" yields the groups 5, 15, 30, 45 and becomes -(45 + (30 +
// 15.5/60)/60).
bool TryGMSToG(std::string_view text, double& value) {
    if (TryStrToFloatNoSep(text, value)) return true;
    value = 0;
    // Scan backwards; groups[0] is the last run of digits in the text.
    std::vector<std::string> groups;
    std::string sep1, sep2;
    bool open = false;
    double sign = 1;
    for (size_t i = text.size(); i-- > 0;) {
        const char c = text[i];
        if (IsDigit(c)) {
            if (!open) {
                groups.emplace_back();
                open = true;
            }
            groups.back().insert(groups.back().begin(), c);
            continue;
        }
        open = false;
        // Going backwards, one group read means this separator stands before the last group; two
        // mean it stands before the second last.
        if (c == ',' || c == '.') {
            if (groups.size() == 1)
                sep1.insert(sep1.begin(), c);
            else if (groups.size() == 2)
                sep2.insert(sep2.begin(), c);
        } else if (c == '-' || c == 'S' || c == 'W' || c == 's' || c == 'w') {
            // The mark may stand anywhere, and a minus together with S or W stays negative.
            sign = -1;
        }
    }
    if (groups.empty() || groups.size() > 4) return false;
    // The last group is a fraction if a single separator precedes it that differs from the one
    // before. "1.2.3" repeats the point, so 3 is seconds.
    const bool isDemSep = sep1.size() == 1 && sep2 != sep1;
    const auto g = [&](size_t n) { return DigitsToNumber(groups[n - 1]); };
    const double frac1 = DigitsAsFraction(groups[0]);
    double v = 0;
    switch (groups.size()) {
        case 1:
            v = g(1);
            break;
        case 2:
            v = isDemSep ? g(2) + frac1 : g(2) + g(1) / 60;
            break;
        case 3:
            v = isDemSep ? g(3) + (g(2) + frac1) / 60 : g(3) + g(2) / 60 + g(1) / 3600;
            break;
        default:
            // With four groups the last is read as decimals of the seconds, whatever its
            // separator.
            v = g(4) + (g(3) + (g(2) + frac1) / 60) / 60;
            break;
    }
    v *= sign;
    if (v > 360) v -= 360 * std::nearbyint(v / 360);  // to nearest, ties to even
    value = v;
    return true;
}

bool TryStrToInt(std::string_view text, long long& value) {
    text = text::TrimView(text, text::kSpaceTab);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    long long v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    value = v;
    return true;
}

long long RoundHalfEven(double value) {
    // nearbyint follows the default rounding mode, which is to nearest, ties
    // to even; values beyond the integer range saturate (NaN gives 0).
    const double r = std::nearbyint(value);
    if (!(r == r)) return 0;
    // The bound lies just below the long long limit of about 9.22e18, so the cast never sees a
    // value out of range.
    if (r >= 9.2e18) return std::numeric_limits<long long>::max();
    if (r <= -9.2e18) return std::numeric_limits<long long>::min();
    return static_cast<long long>(r);
}

std::string FloatToStrGeneral(double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    // Also catches negative zero, which would otherwise be written with a sign.
    if (value == 0) return "0";
    char buf[64];
    // 15 significant digits: one before the point, 14 after.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    std::string sci(buf, res.ptr);
    const auto ePos = sci.find('e');
    const int exponent = std::atoi(sci.c_str() + ePos + 1);
    std::string mantissa = sci.substr(0, ePos);
    const bool negative = mantissa.front() == '-';
    if (negative) mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string out = negative ? "-" : "";
    // Fixed notation covers exponents -5 to 14; 1e15 becomes "1E15".
    if (exponent < -5 || exponent >= 15) {
        out += digits[0];
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += "E" + std::to_string(exponent);
        return out;
    }
    if (exponent < 0) {
        // 0.00001 has exponent -5 and so gets four zeros before its digit.
        out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
        return out;
    }
    const size_t intDigits = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= intDigits) {
        // Puts back zeros trimmed above: 100 is digit "1" with exponent 2, so two zeros follow.
        out += digits + std::string(intDigits - digits.size(), '0');
    } else {
        out += digits.substr(0, intDigits) + "." + digits.substr(intDigits);
    }
    return out;
}

}  // namespace vqt
