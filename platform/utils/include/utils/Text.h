// The suite's text helpers: trimming, splitting, ASCII case, UTF-8 <-> UTF-16
// and reading a whole file. Bytes are UTF-8 or a single-byte code page; case
// folding and the blank test look at ASCII only, so bytes 0x80-0xFF (every
// byte of a multi-byte UTF-8 character) pass through unchanged.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// A blank is any byte up to 0x20: space, tab, CR, LF and the other ASCII
// control characters, as the record formats' fixed columns pad with them.
constexpr bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// The text without leading and trailing blanks.
std::string_view TrimView(std::string_view s);
inline std::string Trim(std::string_view s) { return std::string(TrimView(s)); }
std::string_view TrimLeftView(std::string_view s);
std::string_view TrimRightView(std::string_view s);

// The blanks of C's isspace in the "C" locale, and of fields that pad with
// spaces and tabs only, for the formats whose other control bytes are data.
inline constexpr std::string_view kCSpace = " \t\n\v\f\r";
inline constexpr std::string_view kSpaceTab = " \t";
// A text without the UTF-8 byte-order mark some Windows writers put before
// its first line (Notepad's "UTF-8 with BOM", PowerShell 5's Out-File).
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
inline std::string_view WithoutUtf8Bom(std::string_view s) { return s.starts_with(kUtf8Bom) ? s.substr(kUtf8Bom.size()) : s; }
// The same in place, for a line or a file's bytes read into a string.
inline void EraseUtf8Bom(std::string& s) {
    if (s.starts_with(kUtf8Bom)) s.erase(0, kUtf8Bom.size());
}
// The text without leading and trailing bytes out of `blanks`.
std::string_view TrimView(std::string_view s, std::string_view blanks);
inline std::string Trim(std::string_view s, std::string_view blanks) { return std::string(TrimView(s, blanks)); }

// Every piece between separators, untrimmed: "a,,b," gives "a", "", "b", "";
// an empty text gives one empty piece; an empty separator the whole text.
std::vector<std::string> Split(std::string_view s, std::string_view separator);
// As Split, the pieces as views into `s`.
std::vector<std::string_view> SplitView(std::string_view s, std::string_view separator);
// As Split, each piece trimmed and the empty ones (after trimming) left out:
// " a , ,b " gives "a", "b"; a text of blanks gives none.
std::vector<std::string> SplitTrimmed(std::string_view s, std::string_view separator);

// ASCII a-z <-> A-Z only.
constexpr char ToUpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
constexpr char ToLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
std::string ToUpperAscii(std::string_view s);
std::string ToLowerAscii(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view s, std::string_view prefix);
bool EndsWithNoCase(std::string_view s, std::string_view suffix);

// UTF-8 to UTF-16. Ill-formed input is never refused: each maximal start of
// a well-formed sequence that breaks off (a truncated character), and each
// byte that can start none (a stray continuation byte, C0, C1, F5-FF, the
// bytes of an overlong, surrogate or past-U+10FFFF form), becomes one U+FFFD,
// as the Unicode Standard recommends (section 3.9, "U+FFFD Substitution of
// Maximal Subparts") and Python's "replace" error handler does.
std::u16string Utf8ToUtf16(std::string_view s);
// As Utf8ToUtf16, but false (and `out` unchanged) for text that is not
// well-formed UTF-8.
bool Utf8ToUtf16Strict(std::string_view s, std::u16string& out);
// Appends one code point (at most U+10FFFF) as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);
// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF); `bad` gets the offset of the first byte that
// is not.
bool ValidUtf8(std::string_view s, std::size_t* bad = nullptr);
// Latin-1 bytes as UTF-8.
std::string Latin1ToUtf8(std::string_view s);
// Text from a file written in either encoding (Windows writers give their
// code page's 8-bit text): well-formed UTF-8 stays, any other is taken for
// Latin-1 and made UTF-8.
std::string DecodeEightBit(std::string_view s);
// As DecodeEightBit, at most `maxBytes` bytes of the result (Utf8Prefix):
// a file's text field as a project column keeps it.
std::string DecodeEightBit(std::string_view s, std::size_t maxBytes);
// The first `maxBytes` bytes of UTF-8 text, a character that would not fit
// whole left out.
std::string_view Utf8Prefix(std::string_view s, std::size_t maxBytes);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view s);
// As Utf16ToUtf8, but false at a lone surrogate (out holds the text before it).
bool Utf16ToUtf8Strict(std::u16string_view s, std::string& out);

// Text from a file as it may go to a terminal or a one-line message: each
// control character (C0 but TAB, DEL, and C1 written in UTF-8) as \xHH or
// \u00HH, each byte that is no part of well-formed UTF-8 as \xHH, a
// backslash as two; longer than maxBytes bytes of the text, cut there
// (at a character's start) and "..." added. A terminal runs no escape
// sequence of the file's, a line ends where the program ends it.
std::string Printable(std::string_view s, std::size_t maxBytes = std::string_view::npos);

// The largest file ReadWholeFile takes unless told otherwise: 256 MiB.
inline constexpr std::size_t kReadWholeFileLimit = std::size_t{256} << 20;

// Reads the whole file into `content`. On failure returns false, leaves
// `content` empty and sets `error` to what failed on which path: the file
// cannot be opened or read, or holds more than `maxBytes` bytes.
bool ReadWholeFile(const std::filesystem::path& path, std::string& content, std::string& error,
                   std::size_t maxBytes = kReadWholeFileLimit);

}  // namespace text
