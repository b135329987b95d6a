#include "utils/ValueConversion.h"

#include <boost/uuid/random_generator.hpp>

#include <cctype>
#include <charconv>

namespace Util {

boost::uuids::uuid ConvertValueType(const GUID& id) {
    // Field order, most significant byte first: the uuid prints as the GUID does.
    boost::uuids::uuid u{};
    for (int i = 0; i < 4; ++i) u.data[i] = static_cast<uint8_t>(id.Data1 >> (24 - 8 * i));
    u.data[4] = static_cast<uint8_t>(id.Data2 >> 8);
    u.data[5] = static_cast<uint8_t>(id.Data2);
    u.data[6] = static_cast<uint8_t>(id.Data3 >> 8);
    u.data[7] = static_cast<uint8_t>(id.Data3);
    for (int i = 0; i < 8; ++i) u.data[8 + i] = id.Data4[i];
    return u;
}

GUID ConvertValueType(const boost::uuids::uuid& u) {
    GUID g;
    for (int i = 0; i < 4; ++i) g.Data1 = (g.Data1 << 8) | u.data[i];
    g.Data2 = static_cast<uint16_t>((u.data[4] << 8) | u.data[5]);
    g.Data3 = static_cast<uint16_t>((u.data[6] << 8) | u.data[7]);
    for (int i = 0; i < 8; ++i) g.Data4[i] = u.data[8 + i];
    return g;
}

void ConvertValueType(const std::u16string& from, std::string& to) { to = Utf16ToUtf8(from); }

void ConvertValueType(const std::string& from, std::u16string& to) { to = Utf8ToUtf16(from); }

boost::uuids::uuid RandomUuid() {
    // One generator a thread, seeded once from the system's entropy.
    thread_local boost::uuids::random_generator generator;
    return generator();
}

std::string ConvertValueType(int value) { return std::to_string(value); }

double ConvertValueType(const std::u16string& text) {
    std::string ascii;
    size_t i = 0;
    while (i < text.size() && text[i] < 128 && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    for (; i < text.size() && text[i] < 128; ++i) ascii += static_cast<char>(text[i]);
    const char* b = ascii.data();
    if (!ascii.empty() && ascii[0] == '+') ++b;
    double v = 0.0;
    auto r = std::from_chars(b, ascii.data() + ascii.size(), v);
    return r.ec == std::errc() ? v : 0.0;
}

std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        char32_t cp;
        size_t n;
        if (c < 0x80) { cp = c; n = 1; }
        else if ((c >> 5) == 6) { cp = c & 0x1F; n = 2; }
        else if ((c >> 4) == 14) { cp = c & 0x0F; n = 3; }
        else if ((c >> 3) == 30) { cp = c & 0x07; n = 4; }
        else { out += u'\uFFFD'; ++i; continue; }
        if (i + n > s.size()) { out += u'\uFFFD'; break; }
        bool ok = true;
        for (size_t k = 1; k < n; ++k) {
            unsigned char cc = s[i + k];
            if ((cc >> 6) != 2) { ok = false; break; }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        static const char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (ok && (cp < kMin[n] || (cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF)) ok = false;
        if (!ok) { out += u'\uFFFD'; ++i; continue; }
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

namespace {

// Encodes the text; a lone surrogate becomes U+FFFD, or ends the encoding
// with false when strict.
bool EncodeUtf8(std::u16string_view s, std::string& out, bool strict) {
    out.clear();
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            if (strict) return false;
            cp = 0xFFFD;
        }
        if (cp < 0x80) out += static_cast<char>(cp);
        else if (cp < 0x800) { out += static_cast<char>(0xC0 | (cp >> 6)); out += static_cast<char>(0x80 | (cp & 0x3F)); }
        else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return true;
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view s) {
    std::string out;
    EncodeUtf8(s, out, false);
    return out;
}

bool Utf16ToUtf8Strict(std::u16string_view s, std::string& out) { return EncodeUtf8(s, out, true); }

}  // namespace Util
