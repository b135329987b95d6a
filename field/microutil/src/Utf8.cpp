#include "microutil/Utf8.h"

namespace microutil {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one scalar value at text[i]; advances i. Returns false on a malformed
// sequence (overlong forms, surrogates and values above U+10FFFF included),
// leaving i past the first byte.
bool DecodeOne(std::string_view text, std::size_t& i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(text[i++]);
    if (b0 < 0x80) {
        cp = b0;
        return true;
    }
    int extra;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        return false;
    }
    std::size_t j = i;
    for (int k = 0; k < extra; ++k, ++j) {
        if (j >= text.size()) return false;
        const auto b = static_cast<unsigned char>(text[j]);
        if ((b & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i = j;
    return true;
}

void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Reads one scalar value of UTF-16 at text[i]; false for an unpaired surrogate.
bool ReadOne16(std::u16string_view text, std::size_t& i, char32_t& cp) {
    const char16_t u = text[i++];
    if (u < 0xD800 || u > 0xDFFF) {
        cp = u;
        return true;
    }
    if (u <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
        cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i]) - 0xDC00);
        ++i;
        return true;
    }
    return false;
}

}  // namespace

bool Utf8ToUtf16(std::string_view text, std::u16string& out) {
    std::u16string r;
    r.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp;
        if (!DecodeOne(text, i, cp)) return false;
        AppendUtf16(r, cp);
    }
    out = std::move(r);
    return true;
}

bool Utf16ToUtf8(std::u16string_view text, std::string& out) {
    std::string r;
    r.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp;
        if (!ReadOne16(text, i, cp)) return false;
        AppendUtf8(r, cp);
    }
    out = std::move(r);
    return true;
}

std::u16string FromUtf8(std::string_view text) {
    // UTF-16 never needs more units than UTF-8 has bytes.
    std::u16string r(text.size(), u'\0');
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {  // the common ASCII run, without the decoder
            r[n++] = b;
            ++i;
            continue;
        }
        char32_t cp;
        if (!DecodeOne(text, i, cp)) cp = kReplacement;
        if (cp < 0x10000) {
            r[n++] = static_cast<char16_t>(cp);
        } else {
            cp -= 0x10000;
            r[n++] = static_cast<char16_t>(0xD800 + (cp >> 10));
            r[n++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        }
    }
    r.resize(n);
    return r;
}

std::string ToUtf8(std::u16string_view text) {
    std::string r;
    r.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp;
        AppendUtf8(r, ReadOne16(text, i, cp) ? cp : kReplacement);
    }
    return r;
}

std::u16string FromLatin1(std::string_view text) {
    std::u16string r(text.size(), u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) r[i] = static_cast<unsigned char>(text[i]);
    return r;
}

std::string_view Utf8Prefix(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    std::size_t n = maxBytes;
    // Step back over continuation bytes so that no character is split.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

}  // namespace microutil
