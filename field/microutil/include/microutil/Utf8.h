// Conversions of the field libraries beside text:: (utils/Text.h), which
// converts between their UTF-8 text inside and the UTF-16 text of their
// interfaces: 8-bit code page bytes, and cutting UTF-8 on a character boundary.
#pragma once

#include <string>
#include <string_view>

namespace microutil {

// text::Utf8ToUtf16 and text::Utf16ToUtf8 under the names the KML line
// reader calls them by.
std::u16string FromUtf8(std::string_view text);
std::string ToUtf8(std::u16string_view text);

// Widens bytes one by one (Latin-1), as the 8-bit code page of a field device does.
std::u16string FromLatin1(std::string_view text);

// Longest prefix of text no longer than maxBytes that ends on a character boundary.
std::string_view Utf8Prefix(std::string_view text, std::size_t maxBytes);

}  // namespace microutil
