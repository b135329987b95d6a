/*
 * Converts text between UTF-8 and UTF-16, writes numbers as text, and offers small search, replace
 * and escape helpers on UTF-16 strings. The functions share no state and return new values.
 * Malformed input does not stop a conversion: it turns into U+FFFD and the rest is still read.
 */
#include "Text.h"

#include <charconv>
#include <cmath>

namespace storage {

std::string ToUtf8(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            // The extra ++i skips the low half, which would otherwise be read again as a lone
            // surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;   // lone surrogate
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string ToUtf16(std::string_view s)
{
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        uint32_t c = 0xFFFD;
        size_t len = 1;
        if (b < 0x80)
            c = b;
        else if ((b & 0xE0) == 0xC0)
            len = 2, c = b & 0x1F;
        else if ((b & 0xF0) == 0xE0)
            len = 3, c = b & 0x0F;
        else if ((b & 0xF8) == 0xF0)
            len = 4, c = b & 0x07;
        if (len > 1) {
            bool ok = i + len <= s.size();
            for (size_t k = 1; ok && k < len; ++k) {
                const auto t = static_cast<unsigned char>(s[i + k]);
                if ((t & 0xC0) != 0x80)
                    ok = false;
                else
                    c = (c << 6) | (t & 0x3F);
            }
            // Only the lead byte is consumed, so the next byte gets its own chance to start a
            // character. E2 82 at the end of the text gives two U+FFFD: one for the cut sequence,
            // one for the stray 82.
            if (!ok) {
                c = 0xFFFD;
                len = 1;
            }
        }
        i += len;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else
            out += static_cast<char16_t>(c);
    }
    return out;
}

std::string Fixed(double v, int decimals)
{
    if (std::isnan(v))
        return "nan";
    if (std::isinf(v))
        return v < 0 ? "-inf" : "inf";
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

std::u16string FixedW(double v, int decimals)
{
    const std::string s = Fixed(v, decimals);
    // Fixed yields only ASCII, so widening char by char is a correct conversion.
    return std::u16string(s.begin(), s.end());
}

std::u16string IntW(long long v)
{
    const std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

int LeadingInt(std::u16string_view s)
{
    size_t i = 0;
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t'))
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+'))
        neg = s[i++] == u'-';
    long long v = 0;
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
        // The cap after each digit keeps v from overflowing on long input. It is one above the int
        // maximum so that -2147483648 can still be reached; a positive value is lowered by one at
        // the end. " 12abc" gives 12, and text without leading digits gives 0.
        v = v * 10 + (s[i] - u'0');
        if (v > 2147483648LL)
            v = 2147483648LL;
    }
    v = neg ? -v : v;
    if (v > 2147483647LL)
        v = 2147483647LL;
    return static_cast<int>(v);
}

bool Contains(std::u16string_view s, std::u16string_view part)
{
    return s.find(part) != std::u16string_view::npos;
}

std::u16string ReplaceAll(std::u16string s, std::u16string_view from, std::u16string_view to)
{
    // An empty pattern matches at every position, so the loop below would not end.
    if (from.empty())
        return s;
    // The search resumes behind the inserted text, so replacing "a" with "aa" ends and does not
    // match its own output.
    for (size_t p = s.find(from); p != std::u16string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
    return s;
}

std::u16string XmlEscape(std::u16string_view s)
{
    std::u16string out;
    out.reserve(s.size());
    // A single pass over the input keeps the ampersands of the inserted entities from being
    // escaped again, as chained replacements could do.
    for (char16_t c : s) {
        switch (c) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'"': out += u"&quot;"; break;
        case u'\'': out += u"&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace storage
