// UTF-8 and UTF-16 conversion for the library's texts (file names, data path,
// documents). Strict: malformed input gives no result rather than a guess.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace SpacialReferencing {

std::optional<std::string> utf16ToUtf8(std::u16string_view text);
std::optional<std::u16string> utf8ToUtf16(std::string_view text);

}  // namespace SpacialReferencing
