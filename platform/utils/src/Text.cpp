/*
 * Trims, splits and compares byte strings, converts between UTF-8, UTF-16 and Latin-1, reads files
 * and escapes text for display. The functions share no state; those that return views give windows
 * into the caller's bytes, which must outlive the result. Two private converters, DecodeUtf8 and
 * EncodeUtf16, do the UTF-16 work, and a flag chooses between refusing bad input and putting
 * U+FFFD in its place; the public wrappers set that flag. ValidUtf8 checks without converting, and
 * DecodeEightBit uses its verdict to choose between UTF-8 and Latin-1.
 */
#include "utils/Text.h"

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace text {

std::string_view TrimLeftView(std::string_view s) {
    size_t b = 0;
    while (b < s.size() && IsBlank(s[b])) ++b;
    // When all of s is blank, b equals s.size(), which substr still accepts, and the result is
    // empty.
    return s.substr(b);
}

std::string_view TrimRightView(std::string_view s) {
    size_t e = s.size();
    while (e > 0 && IsBlank(s[e - 1])) --e;
    return s.substr(0, e);
}

std::string_view TrimView(std::string_view s) { return TrimRightView(TrimLeftView(s)); }

std::string_view TrimView(std::string_view s, std::string_view blanks) {
    const size_t b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    // Some byte outside blanks exists at this point, so the search from the end cannot fail. For "
    // ab " with a space as blank, b is 2 and the last hit 3, giving a length of 2.
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

// Keeps empty pieces: "a,,b" on "," gives "a", "" and "b", and a text that ends in the separator
// gets an empty last piece. The result has at least one element, even for an empty s.
std::vector<std::string_view> SplitView(std::string_view s, std::string_view separator) {
    std::vector<std::string_view> out;
    // An empty separator would be found at start each time without moving it on, so the loop below
    // would never end.
    if (separator.empty()) {
        out.push_back(s);
        return out;
    }
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(separator, start);
        if (at == std::string_view::npos) {
            out.push_back(s.substr(start));
            return out;
        }
        out.push_back(s.substr(start, at - start));
        start = at + separator.size();
    }
}

std::vector<std::string> Split(std::string_view s, std::string_view separator) {
    const std::vector<std::string_view> views = SplitView(s, separator);
    return {views.begin(), views.end()};
}

// Unlike Split, drops the pieces that are empty after trimming, so " a, ,b " on "," gives "a" and
// "b", and the result may have no elements.
std::vector<std::string> SplitTrimmed(std::string_view s, std::string_view separator) {
    std::vector<std::string> out;
    for (std::string& piece : Split(s, separator)) {
        const std::string_view t = TrimView(piece);
        if (!t.empty()) out.emplace_back(t);
    }
    return out;
}

std::string ToUpperAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = ToUpperAscii(c);
    return r;
}

std::string ToLowerAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = ToLowerAscii(c);
    return r;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // Needed before the loop, which indexes b by the length of a.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return false;
    return true;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    // The size test comes first because substr would cut a short s down silently, and on the
    // suffix side the subtraction would wrap below zero.
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && EqualsNoCase(s.substr(s.size() - suffix.size()), suffix);
}

namespace {

// Decodes UTF-8 into `out`; false at the first ill-formed part when strict,
// else that part becomes one U+FFFD.
bool DecodeUtf8(std::string_view s, std::u16string& out, bool strict) {
    // One reservation is enough: no input byte yields more than one UTF-16 unit, and a four-byte
    // character yields two.
    out.reserve(out.size() + s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i++]);
        if (c < 0x80) {
            out += static_cast<char16_t>(c);
            continue;
        }
        // The length the lead byte announces and the range of the byte after
        // it (Unicode 15.0 table 3-7), which rules out overlong forms,
        // surrogates and values past U+10FFFF at the second byte.
        size_t n = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF)
            n = 2;
        else if (c >= 0xE0 && c <= 0xEF)
            n = 3, lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        else if (c >= 0xF0 && c <= 0xF4)
            n = 4, lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        // Keeps the payload bits of the lead byte. For n of 0 the value is meaningless, but the
        // test after the loop discards it.
        char32_t cp = n == 2 ? c & 0x1Fu : n == 3 ? c & 0x0Fu : c & 0x07u;
        size_t k = 1;
        // Stops without consuming the byte that does not fit. E2 82 41 leaves with k at 2 of 3,
        // becomes one U+FFFD, and 41 is then read as "A".
        for (; n > 0 && k < n && i < s.size(); ++k, ++i) {
            const auto cc = static_cast<unsigned char>(s[i]);
            if (cc < (k == 1 ? lo : 0x80) || cc > (k == 1 ? hi : 0xBF)) break;
            cp = (cp << 6) | (cc & 0x3Fu);
        }
        if (n == 0 || k < n) {
            // one U+FFFD for the longest well-formed start, the byte that
            // broke it is read again
            if (strict) return false;
            out += u'\uFFFD';
            continue;
        }
        // Values past U+FFFF need a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper
        // bits give D83D and lower ten bits DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return true;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    DecodeUtf8(s, out, false);
    return out;
}

bool Utf8ToUtf16Strict(std::string_view s, std::u16string& out) {
    // Decodes into a local string, so out keeps its old content when the input is refused.
    std::u16string decoded;
    if (!DecodeUtf8(s, decoded, true)) return false;
    out = std::move(decoded);
    return true;
}

// On failure, bad (which may be null) receives the offset of the lead byte of the faulty sequence,
// not of the byte inside it that broke it. On success it is left untouched.
bool ValidUtf8(std::string_view text, std::size_t* bad) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        size_t len;
        char32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07;
        } else {
            if (bad) *bad = i;
            return false;
        }
        // Must come before the continuation loop, which would otherwise read past the end on a
        // sequence cut short.
        if (i + len > n) {
            if (bad) *bad = i;
            return false;
        }
        for (size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) {
                if (bad) *bad = i;
                return false;
            }
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // The smallest value that needs this length. C0 80 decodes to 0, below 0x80, and is
        // refused as overlong.
        const char32_t least = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            if (bad) *bad = i;
            return false;
        }
        i += len;
    }
    return true;
}

// Cannot fail, as each Latin-1 byte is its own code point. Bytes from 0x80 up become two: E9 turns
// into C3 A9.
std::string Latin1ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Cuts at a character boundary, so the result may be up to three bytes shorter than maxBytes for
// valid UTF-8. The loop steps back while the first byte left out is a continuation byte, which
// would mean the cut splits a character.
std::string_view Utf8Prefix(std::string_view s, std::size_t maxBytes) {
    std::size_t k = std::min(maxBytes, s.size());
    if (k < s.size())
        while (k > 0 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
    return s.substr(0, k);
}

// The choice is made for the whole text: one faulty sequence makes all of it Latin-1, including
// parts that were valid UTF-8.
std::string DecodeEightBit(std::string_view s) { return ValidUtf8(s) ? std::string(s) : Latin1ToUtf8(s); }

std::string DecodeEightBit(std::string_view s, std::size_t maxBytes) {
    // The limit applies after conversion, since Latin-1 text can double in size as UTF-8.
    const std::string decoded = DecodeEightBit(s);
    return std::string(Utf8Prefix(decoded, maxBytes));
}

// Expects a Unicode scalar value; surrogates and values past U+10FFFF are not checked here, which
// is why EncodeUtf16 replaces or refuses lone surrogates first. U+20AC takes the three-byte branch
// and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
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

namespace {

// Appends one UTF-16 text as UTF-8; false at the first lone surrogate, which
// `replace` turns into U+FFFD instead.
bool EncodeUtf16(std::u16string_view s, std::string& out, bool replace) {
    out.reserve(out.size() + s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Rejoins a pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600. The
            // extra step of i skips the low half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            if (!replace) return false;
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return true;
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view s) {
    std::string out;
    EncodeUtf16(s, out, true);
    return out;
}

// On failure out holds the text converted before the lone surrogate, unlike Utf8ToUtf16Strict,
// which leaves its output alone.
bool Utf16ToUtf8Strict(std::u16string_view s, std::string& out) {
    out.clear();
    return EncodeUtf16(s, out, false);
}

// Reads until the end instead of asking for the size first. On failure content is empty and error
// holds the reason; a file of exactly maxBytes is accepted.
bool ReadWholeFile(const std::filesystem::path& path, std::string& content, std::string& error, std::size_t maxBytes) {
    content.clear();
    error.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    std::string data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read " + path.string() + ": " + std::strerror(errno);
            break;
        }
        if (n == 0) break;
        // Checked before appending, so data never grows beyond maxBytes.
        if (data.size() + static_cast<std::size_t>(n) > maxBytes) {
            error = path.string() + " is larger than " + std::to_string(maxBytes) + " bytes";
            break;
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // The loop also ends by break on errors, so that the descriptor is closed on one path; error
    // tells the cases apart.
    if (!error.empty()) return false;
    content = std::move(data);
    return true;
}

// Here maxBytes counts bytes of s, not of the result, which escapes can make longer. Tabs and
// well-formed UTF-8 past the C1 controls stay as they are.
std::string Printable(std::string_view s, std::size_t maxBytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(std::min(s.size(), maxBytes) + 8);
    auto hex = [&](const char* prefix, unsigned v) {
        out += prefix;
        out += kHex[(v >> 4) & 15];
        out += kHex[v & 15];
    };
    size_t i = 0;
    while (i < s.size()) {
        if (i >= maxBytes) {
            out += "...";
            break;
        }
        const auto c = static_cast<unsigned char>(s[i]);
        // A backslash is doubled so that one in the text cannot be mistaken for the start of an
        // escape.
        if (c == '\\') {
            out += "\\\\";
            ++i;
        } else if (c == '\t' || (c >= 0x20 && c < 0x7F)) {
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x80) {
            hex("\\x", c);
            ++i;
        } else {
            // The length of a well-formed UTF-8 character here, 0 when none starts.
            const size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
            std::u16string unit;
            // The strict decoder gets exactly the n bytes the lead byte announces, so success
            // means one whole character. Otherwise only the lead byte is escaped and the next one
            // is examined afresh.
            if (n == 0 || i + n > s.size() || !Utf8ToUtf16Strict(s.substr(i, n), unit)) {
                hex("\\x", c);
                ++i;
            } else if (c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0) {
                hex("\\u00", static_cast<unsigned char>(s[i + 1]));
                i += 2;
            } else if (maxBytes != std::string_view::npos && i + n > maxBytes) {
                // A character that would cross the limit is left out whole: "abc" and a three-byte
                // character with maxBytes 4 give "abc...".
                out += "...";
                break;
            } else {
                out.append(s.substr(i, n));
                i += n;
            }
        }
    }
    return out;
}

}  // namespace text
