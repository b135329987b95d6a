/*
 * Turns UTF-8 and UTF-16 texts into each other through the text helpers, and formats numbers as
 * narrow strings that are widened afterwards. Widening copies each char as it is, which is enough
 * because digits, signs, the point, nan and inf are ASCII.
 */
#include "Utf16Text.h"
#include "utils/Text.h"

#include "microutil/Utf8.h"

#include <charconv>
#include <cmath>

namespace storage {

std::string ToUtf8(std::u16string_view s) { return text::Utf16ToUtf8(s); }

std::u16string ToUtf16(std::string_view s) { return text::Utf8ToUtf16(s); }

std::string Fixed(double v, int decimals) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

std::u16string FixedW(double v, int decimals) {
    const std::string s = Fixed(v, decimals);
    return std::u16string(s.begin(), s.end());
}

std::u16string IntW(long long v) {
    const std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

// Skips blanks and one sign, then reads digits up to the first other character: " -12abc" gives
// -12.
int LeadingInt(std::u16string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) neg = s[i++] == u'-';
    long long v = 0;
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
        v = v * 10 + (s[i] - u'0');
        // Capped at one above the int maximum, so -2147483648 still comes out exactly and a long
        // run of digits cannot overflow v.
        if (v > 2147483648LL) v = 2147483648LL;
    }
    v = neg ? -v : v;
    if (v > 2147483647LL) v = 2147483647LL;
    return static_cast<int>(v);
}

bool Contains(std::u16string_view s, std::u16string_view part) { return s.find(part) != std::u16string_view::npos; }

std::u16string ReplaceAll(std::u16string s, std::u16string_view from, std::u16string_view to) {
    if (from.empty()) return s;
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // part is not replaced again.
    for (size_t p = s.find(from); p != std::u16string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
    return s;
}

}  // namespace storage
