// The conversions of the maker's utility library that the handheld
// libraries call: GUID to uuid (keeping the id: the uuid's text is the GUID's
// text), integer to decimal text, wide text to a number read in the C locale
// whatever the process locale, and UTF-8/UTF-16 text.
#pragma once

#include "utils/WindowsGuid.h"

#include <boost/uuid/uuid.hpp>

#include <string>
#include <string_view>

namespace Util {

boost::uuids::uuid ConvertValueType(const GUID& id);
std::string ConvertValueType(int value);
// Leading blanks skipped, the longest number at the start read, 0 when none.
double ConvertValueType(const std::u16string& text);

// UUID back to its GUID, the inverse of the form above.
GUID ConvertValueType(const boost::uuids::uuid& id);
// UTF-16 to UTF-8 and back.
void ConvertValueType(const std::u16string& from, std::string& to);
void ConvertValueType(const std::string& from, std::u16string& to);

// A fresh version-4 uuid from the system's random source on every call.
boost::uuids::uuid RandomUuid();

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// As Utf16ToUtf8, but false at a lone surrogate instead of writing U+FFFD.
bool Utf16ToUtf8Strict(std::u16string_view text, std::string& out);

}  // namespace Util
