// Conversions between the UTF-8 text the field libraries keep inside and the
// UTF-16 text (std::u16string) of their interfaces and of UTF-16 files.
// Strict forms report malformed input; lenient forms put U+FFFD in its place.
#pragma once

#include <string>
#include <string_view>

namespace microutil {

// False (and out unchanged) when text is not well-formed UTF-8.
bool Utf8ToUtf16(std::string_view text, std::u16string& out);
// False when text holds an unpaired surrogate.
bool Utf16ToUtf8(std::u16string_view text, std::string& out);

// Lenient forms: each malformed part becomes U+FFFD (text::Utf8ToUtf16).
std::u16string FromUtf8(std::string_view text);
std::string ToUtf8(std::u16string_view text);

// Widens bytes one by one (Latin-1), as the 8-bit code page of a field device does.
std::u16string FromLatin1(std::string_view text);

// Longest prefix of text no longer than maxBytes that ends on a character boundary.
std::string_view Utf8Prefix(std::string_view text, std::size_t maxBytes);

}  // namespace microutil
