/*
 * Turns KML text into numbers in two ways. The strict path splits the text at blanks, then each
 * piece at commas, and throws on the first bad value. The lenient path consumes one number at a
 * time from the front of a view and reports failure by its result. Both convert with
 * std::from_chars, which ignores the locale, and the colour reader shares only the blank test with
 * them.
 */
#include "kml/Coordinates.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace kml {

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A whole text as one finite number: an optional sign, digits with one '.',
// an optional exponent (no "inf" or "nan").
bool WholeNumber(std::string_view t, double& value) {
    // std::from_chars takes no leading plus, so it is dropped here.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty() || t.front() == '+') return false;
    bool digit = false;
    // std::from_chars would accept "inf" and "nan"; letters other than the exponent mark are
    // refused first.
    for (char c : t) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != '.' && c != '-' && c != 'e' && c != 'E')
            return false;
    }
    if (!digit) return false;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), value);
    return r.ec == std::errc() && r.ptr == t.data() + t.size() && std::isfinite(value);
}

[[noreturn]] void CantConvert() { throw Error("Can't convert coordinates"); }

// One number at the front of text as scanf's %lf reads it in the C locale;
// the text is advanced past it.
bool LeadingNumber(std::string_view& text, double& value) {
    while (!text.empty() && Blank(text.front())) text.remove_prefix(1);
    // At most 65 characters are handed to the conversion, which may stop earlier: "5-3" gives 5
    // and leaves "-3".
    size_t n = 0;
    while (n < text.size() && n <= 64) {
        const char c = text[n];
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) break;
        ++n;
    }
    const char* begin = text.data();
    const char* const end = text.data() + n;
    if (begin != end && *begin == '+') ++begin;
    const auto r = std::from_chars(begin, end, value);
    if (r.ec != std::errc() || r.ptr == begin) return false;
    // Counted from the start of text, so a skipped plus is consumed too.
    text.remove_prefix(static_cast<size_t>(r.ptr - text.data()));
    return true;
}

}  // namespace

std::vector<Tuple> ParseCoordinates(std::string_view text, size_t maxTuples) {
    std::vector<Tuple> out;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        while (p < end && Blank(*p)) ++p;
        if (p == end) break;
        const char* const stop = std::find_if(p, end, Blank);
        Tuple v{0, 0, 0};
        size_t i = 0;
        for (const char* q = p; i < 3;) {
            // "1,2," ends here with height 0, while "1," stops with one value and is refused
            // below; an empty field as in "1,,3" fails to convert.
            if (q == stop && i > 0) break;  // a trailing comma
            const char* const comma = std::find(q, stop, ',');
            if (!WholeNumber(std::string_view(q, static_cast<size_t>(comma - q)), v[i])) CantConvert();
            ++i;
            if (comma == stop) break;
            q = comma + 1;
        }
        if (i < 2) CantConvert();
        // Checked before adding, so exactly maxTuples tuples still pass.
        if (out.size() == maxTuples) throw Error("More than " + std::to_string(maxTuples) + " points in one coordinates element");
        out.push_back(v);
        p = stop;
    }
    return out;
}

bool ParseTriple(std::string_view text, Tuple& tuple) {
    Tuple v{};
    for (int k = 0; k < 3; ++k) {
        if (!LeadingNumber(text, v[static_cast<size_t>(k)])) return false;
        if (k < 2) {
            // The comma must follow its number directly: "1 ,2,3" fails.
            if (text.empty() || text.front() != ',') return false;
            text.remove_prefix(1);
        }
    }
    // The caller's tuple stays untouched on failure.
    tuple = v;
    return true;
}

bool ParseColor(std::string_view text, uint32_t& colour) {
    std::string t;
    for (char ch : text)
        if (!Blank(ch)) t += ch;
    if (t.size() < 8) return false;
    uint32_t v = 0;
    // The alpha digits are skipped unchecked: "7f0080FF" gives 0x000080FF. Characters past the
    // eighth are ignored.
    for (size_t i = 2; i < 8; ++i) {
        const char ch = t[i];
        const int d = ch >= '0' && ch <= '9'   ? ch - '0'
                      : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                      : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                               : -1;
        if (d < 0) return false;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    colour = v;
    return true;
}

}  // namespace kml
